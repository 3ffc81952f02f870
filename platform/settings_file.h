// The settings file accessor (an INI file of [SECTION] and KEY=value lines).
// Value forms: integers as decimal text (a value beginning with "0x" reads as
// hexadecimal); booleans written 1/0 and read as integers; strings written in
// single quotes with inner quotes doubled, read back without one pair of
// enclosing quotes. Every write reaches the file at once and atomically
// (temporary file, then rename), so a run that ends abruptly loses nothing
// and never leaves a broken file. Names are matched without regard to case.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

class SettingsFile {
 public:
  explicit SettingsFile(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  // Keys of a section, in file order (empty when the section is missing).
  std::vector<std::string> ReadSectionKeys(const std::string& section) const;

  // Each returns true when the file was written.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool WriteInteger(const std::string& section, const std::string& key, int value);
  bool WriteBool(const std::string& section, const std::string& key, bool value);

  // "VZIUtil.ini" beside the executable, or in $XDG_CONFIG_HOME (default
  // ~/.config) when the executable's folder cannot be written or is the
  // installation's program folder (installedFolder, without a trailing "/").
  static std::string DefaultPath(const std::string& executablePath);
  static std::string DefaultPath(const std::string& executablePath, const std::string& installedFolder);

 private:
  struct Line {
    std::string text;
    std::string section;  // the section the line belongs to (for a header: its own name)
    bool header;
  };
  // The file's lines, read again only when the file changed since the last
  // read (a run asks for dozens of keys; the window or another run may
  // write in between).
  const std::vector<Line>& Lines() const;
  bool Store(const std::vector<Line>& lines);
  bool Write(const std::string& section, const std::string& key, const std::string& raw);
  bool Lookup(const std::string& section, const std::string& key, std::string* raw) const;
  std::string path_;
  mutable std::vector<Line> lines_;
  mutable bool loaded_ = false;
  mutable timespec modified_{};
  mutable ino_t inode_ = 0;
  mutable off_t size_ = -1;
};
