#include "chd_tool.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ValueOf(const std::string& text, const std::string& label) {
  size_t at = text.find("\n" + label);
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(' ', at + 1 + label.size());
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

bool ChdmanPresent() { return std::system("command -v chdman >/dev/null 2>&1") == 0; }

int RunCommand(const std::string& command, std::string* output) {
  output->clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChdmanVerifies(const std::string& chd, std::string* output) {
  return RunCommand("chdman verify -i " + Quoted(chd), output) == 0 &&
         output->find("Overall SHA1 verification successful") != std::string::npos;
}

ChdSums ChdmanInfo(const std::string& chd) {
  std::string text;
  ChdSums sums;
  if (RunCommand("chdman info -v -i " + Quoted(chd), &text) != 0) return sums;
  sums.sha1 = ValueOf(text, "SHA1:");
  sums.dataSha1 = ValueOf(text, "Data SHA1:");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("TRACK:") != std::string::npos) sums.metadata += line.substr(line.find("TRACK:")) + "\n";
  return sums;
}

bool ChdmanCreateCd(const std::string& cue, const std::string& chd, std::string* output) {
  return RunCommand("chdman createcd -f -i " + Quoted(cue) + " -o " + Quoted(chd), output) == 0;
}
