/*
 * Runs chdman through the shell and turns its exit status and printed text into results tests can
 * compare. Each wrapper builds a command with quoted paths and hands it to RunCommand, which
 * collects the output. DifferencesFromChdman chains them: create a reference CHD, verify ours,
 * compare what chdman reads from both, then extract ours and compare the sectors.
 */
#include "chd_tool.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Inside single quotes the shell leaves everything as it is except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The newline before the label ties it to the start of a line, so "SHA1:" does not match inside
// "Data SHA1:". A missing label gives an empty string.
std::string ValueOf(const std::string& text, const std::string& label) {
  size_t at = text.find("\n" + label);
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(' ', at + 1 + label.size());
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

bool ChdmanPresent() {
  return std::system("command -v chdman >/dev/null 2>&1") == 0;
}

// Returns the exit status, or -1 when the pipe cannot be opened or the command did not exit
// normally.
int RunCommand(const std::string& command, std::string* output) {
  output->clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
  // The output has been read to its end by now; a child still blocked on a full pipe would keep
  // pclose waiting.
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Needs both a zero exit status and the success message.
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
  // Keeps each track entry from "TRACK:" to the end of its line, so whatever chdman prints before
  // it does not take part in the comparison.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.find("TRACK:") != std::string::npos) sums.metadata += line.substr(line.find("TRACK:")) + "\n";
  return sums;
}

bool ChdmanCreateCd(const std::string& cue, const std::string& chd, std::string* output) {
  return RunCommand("chdman createcd -f -i " + Quoted(cue) + " -o " + Quoted(chd), output) == 0;
}

std::string DifferencesFromChdman(const std::string& cue, const std::string& ours, const Bytes& sectors,
                                  const std::string& work) {
  std::string log, differences;
  // Without a reference file there is nothing to compare with, so this failure ends the check;
  // later ones are collected.
  if (!ChdmanCreateCd(cue, work + "/theirs.chd", &log)) return "chdman createcd failed: " + log;
  if (!ChdmanVerifies(ours, &log)) differences += "chdman verify fails: " + log + "\n";
  ChdSums mine = ChdmanInfo(ours), theirs = ChdmanInfo(work + "/theirs.chd");
  // The empty test matters: if chdman could read neither file, both sums would be empty and would
  // pass as equal.
  if (mine.sha1.empty() || mine.sha1 != theirs.sha1)
    differences += "SHA1 " + mine.sha1 + " vs " + theirs.sha1 + "\n";
  if (mine.dataSha1 != theirs.dataSha1)
    differences += "Data SHA1 " + mine.dataSha1 + " vs " + theirs.dataSha1 + "\n";
  if (mine.metadata != theirs.metadata) differences += "tracks:\n" + mine.metadata + "vs\n" + theirs.metadata;
  if (RunCommand("chdman extractcd -f -i " + Quoted(ours) + " -o " + Quoted(work + "/back.cue") + " -ob " +
                     Quoted(work + "/back.bin"),
                 &log) != 0)
    differences += "chdman extractcd failed: " + log + "\n";
  else if (ReadFileBytes(work + "/back.bin") != sectors)
    differences += "extractcd does not give the sectors back\n";
  for (const char* f : {"/theirs.chd", "/back.cue", "/back.bin"}) std::remove((work + f).c_str());
  return differences;
}
