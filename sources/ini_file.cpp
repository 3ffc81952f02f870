// INI reader (see ini_file.h). Lines are read 511 characters at a time, as
// text: a line end is a single new-line, a carriage return before it is
// dropped.
#include "ini_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "byte_io.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = char(toupper((unsigned char)c));
  return s;
}

bool IsBlankOrComment(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  return *p == '\0' || *p == '\n' || *p == ';';
}

// Splits at the first "=", so a value may hold more of them. Spaces are not trimmed, and a line
// without "=" becomes a name with an empty value.
IniKey ParseKey(const std::string& line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return IniKey{Upper(line), ""};
  IniKey key{Upper(line.substr(0, eq)), ""};
  std::string value = line.substr(eq + 1);
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
    size_t close = value.find(value[0], 1);
    // The closing quote's index less one is the length between the quotes: "ab" closes at 3,
    // giving 2 characters. Text after it is dropped; without a closing quote the rest of the line
    // is kept.
    value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  key.value = value;
  return key;
}

}  // namespace

int ReadIniFile(const char* path, IniFile* ini) {
  // Only the pointer is stored, so the caller's string must outlive its use through ini.
  ini->path = path;
  ini->sections.clear();
  if (!IsRegularFile(path)) return 0;
  FILE* f = fopen(path, "rt");
  if (!f) return 0;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, f)) {
    if (IsBlankOrComment(buffer)) continue;
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line[0] == '[') {
      size_t close = line.find(']');
      ini->sections.push_back(
          IniSection{Upper(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      continue;
    }
    if (ini->sections.empty()) {  // a key before any section
      fclose(f);
      FreeIniFile(ini);
      return 0;
    }
    IniKey key = ParseKey(line);
    // A line holding just a carriage return passes the blank test and arrives here with an empty
    // name, as does "=value"; neither is stored.
    if (!key.name.empty()) ini->sections.back().keys.push_back(std::move(key));
  }
  fclose(f);
  return 1;
}

// The result refers into ini's own storage, or to a shared empty string, so it must not be used
// after ini is freed or read again.
const std::string& GetIniValue(const IniFile* ini, const char* section, const char* key) {
  static const std::string empty;
  std::string s = Upper(section), k = Upper(key);
  for (const IniSection& sec : ini->sections) {
    if (sec.name != s) continue;
    for (const IniKey& entry : sec.keys)
      if (entry.name == k) return entry.value;
    return empty;  // only the first section of a name is ever found
  }
  return empty;
}

int FreeIniFile(IniFile* ini) {
  ini->sections.clear();
  ini->sections.shrink_to_fit();
  return 1;
}
