// A small reader of INI-style control files: [sections] and name=value keys,
// names matched without regard to case, the first of a repeated name wins.
#pragma once

#include <string>
#include <vector>

struct IniKey {
  std::string name;   // upper case
  std::string value;  // as written (without enclosing quotes)
};

struct IniSection {
  std::string name;  // upper case
  std::vector<IniKey> keys;
};

struct IniFile {
  const char* path;
  std::vector<IniSection> sections;
};

int ReadIniFile(const char* path, IniFile* ini);
// The value, or an empty text when the section or the key is missing.
const std::string& GetIniValue(const IniFile* ini, const char* section, const char* key);
int FreeIniFile(IniFile* ini);
