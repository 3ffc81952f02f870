/*
 * Reads and edits an INI file as a list of text lines, so comments, blank lines and order survive
 * a write. The typed readers search the cached list from Lines through Lookup and fall back to the
 * caller's default. The typed writers format a value and pass it to Write, which edits a copy of
 * the list and gives it to Store. Store replaces the file and drops the cache, so the next read
 * comes from disk.
 */
#include "settings_file.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool Same(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// KEY=value of a line, false for headers, comments and lines without "=".
template <typename Line>
bool SplitKey(const Line& line, std::string* key, std::string* value) {
  if (line.header) return false;
  // Only the first equals sign splits: A=b=c gives key A and value b=c. The value is left
  // untrimmed for the readers to handle.
  size_t eq = line.text.find('=');
  if (eq == std::string::npos) return false;
  *key = Trim(line.text.substr(0, eq));
  if (value) *value = line.text.substr(eq + 1);
  return !key->empty() && (*key)[0] != ';';
}

// Accepts one pair of single quotes around the number. The whole text must be used up: 0x1F gives
// 31, while 12px fails and leaves *out unchanged.
bool ParseInteger(const std::string& raw, int* out) {
  std::string t = Trim(raw);
  if (t.size() >= 2 && t[0] == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  if (t.empty()) return false;
  char* end = nullptr;
  long v = (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) ? strtol(t.c_str() + 2, &end, 16)
                                                                         : strtol(t.c_str(), &end, 10);
  if (*end != '\0') return false;
  *out = int(v);
  return true;
}

}  // namespace

const std::vector<SettingsFile::Line>& SettingsFile::Lines() const {
  struct stat st;
  bool exists = stat(path_.c_str(), &st) == 0;
  // A file replaced by rename normally has another inode, so the change is noticed even when size
  // and time agree.
  if (loaded_ && exists && st.st_ino == inode_ && st.st_size == size_ &&
      st.st_mtim.tv_sec == modified_.tv_sec && st.st_mtim.tv_nsec == modified_.tv_nsec)
    return lines_;
  // A size of -1 records that the file was missing at the last read; still missing means nothing
  // changed.
  if (loaded_ && !exists && size_ < 0) return lines_;
  lines_.clear();
  loaded_ = true;
  // The identity is taken before the file is read, so a change made in between shows as a
  // difference at the next call.
  inode_ = exists ? st.st_ino : 0;
  size_ = exists ? st.st_size : -1;
  modified_ = exists ? st.st_mtim : timespec{};
  FILE* in = exists ? fopen(path_.c_str(), "r") : nullptr;
  if (!in) return lines_;
  std::string section;
  char* buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&buffer, &capacity, in)) >= 0) {
    std::string text(buffer, size_t(length));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string t = Trim(text);
    bool header = !t.empty() && t.front() == '[' && t.back() == ']';
    // Holds for the lines that follow until the next header; lines before the first header belong
    // to the empty section name.
    if (header) section = t.substr(1, t.size() - 2);
    lines_.push_back({text, section, header});
  }
  free(buffer);
  fclose(in);
  return lines_;
}

bool SettingsFile::Store(const std::vector<Line>& lines) {
  std::string temp = path_ + ".tmp" + std::to_string(getpid());
  FILE* f = fopen(temp.c_str(), "w");
  if (!f) return false;
  bool ok = true;
  for (const Line& l : lines) ok = ok && fprintf(f, "%s\n", l.text.c_str()) >= 0;
  // Each call stands to the left of && so that it runs even after an earlier failure; the file is
  // closed in every case.
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temp.c_str(), path_.c_str()) != 0) {
    remove(temp.c_str());
    return false;
  }
  loaded_ = false;  // read back on the next look-up, with the new file's identity
  return true;
}

// The first match in file order wins, and a section split over several headers of one name is
// searched as one. *raw is also overwritten by lines that do not match, so it counts only when the
// result is true.
bool SettingsFile::Lookup(const std::string& section, const std::string& key, std::string* raw) const {
  for (const Line& line : Lines()) {
    std::string k;
    if (Same(line.section, section) && SplitKey(line, &k, raw) && Same(k, key)) return true;
  }
  return false;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def) const {
  std::string raw;
  if (!Lookup(section, key, &raw)) return def;
  std::string v = Trim(raw);
  // The length test keeps a lone quote from serving as both ends of a pair.
  if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"') && v.back() == v[0]) {
    char quote = v[0];
    v = v.substr(1, v.size() - 2);
    if (quote == '\'') {  // a doubled quote stands for one
      std::string single;
      for (size_t i = 0; i < v.size(); i++) {
        single += v[i];
        // For it''s the first quote is copied and the second skipped, giving it's; a single inner
        // quote is kept as it is.
        if (v[i] == '\'' && i + 1 < v.size() && v[i + 1] == '\'') i++;
      }
      v = single;
    }
  }
  return v;
}

int SettingsFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string raw;
  int v;
  return Lookup(section, key, &raw) && ParseInteger(raw, &v) ? v : def;
}

// Any number other than 0 is true. A word such as "yes" does not parse as a number and gives def.
bool SettingsFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> SettingsFile::ReadSectionKeys(const std::string& section) const {
  std::vector<std::string> keys;
  for (const Line& line : Lines()) {
    std::string k;
    if (Same(line.section, section) && SplitKey(line, &k, nullptr)) keys.push_back(k);
  }
  return keys;
}

bool SettingsFile::Write(const std::string& section, const std::string& key, const std::string& raw) {
  // Working on a copy keeps the cache in step with the file when Store fails.
  std::vector<Line> lines = Lines();
  std::string entry = key + "=" + raw;
  int lastOfSection = -1;
  for (size_t i = 0; i < lines.size(); i++) {
    if (!Same(lines[i].section, section)) continue;
    lastOfSection = int(i);
    std::string k;
    if (SplitKey(lines[i], &k, nullptr) && Same(k, key)) {
      lines[i].text = entry;
      return Store(lines);
    }
  }
  if (lastOfSection < 0) {
    // The separating blank line is counted to the section before it, not to the new one.
    if (!lines.empty() && !Trim(lines.back().text).empty())
      lines.push_back({"", lines.back().section, false});
    lines.push_back({"[" + section + "]", section, true});
    lines.push_back({entry, section, false});
  } else {
    // After the section's last key, before any blank lines that close it.
    int at = lastOfSection;
    while (at > 0 && Trim(lines[size_t(at)].text).empty() && !lines[size_t(at)].header) at--;
    // With [A], X=1 and a blank line, at goes back from 2 to 1 and the entry lands at index 2,
    // before the blank. A header also stops the search, so an empty section gets its key right
    // below its name.
    lines.insert(lines.begin() + at + 1, {entry, section, false});
  }
  return Store(lines);
}

bool SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  std::string quoted = "'";
  for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return Write(section, key, quoted + "'");
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  return Write(section, key, std::to_string(value));
}

bool SettingsFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  return Write(section, key, value ? "1" : "0");
}

#ifndef VZI_INSTALLED_BINDIR
#define VZI_INSTALLED_BINDIR ""
#endif

std::string SettingsFile::DefaultPath(const std::string& executablePath) {
  return DefaultPath(executablePath, VZI_INSTALLED_BINDIR);
}

std::string SettingsFile::DefaultPath(const std::string& executablePath, const std::string& installedFolder) {
  // Keeps the trailing slash. Without any slash, rfind gives npos and adding 1 wraps to 0, so the
  // folder is empty and the current directory is tested instead.
  std::string folder = executablePath.substr(0, executablePath.rfind('/') + 1);
  // The installed program shares its folder with every other command, and
  // root may write there: a settings file beside it would outlive the package.
  bool installed =
      !installedFolder.empty() && !folder.empty() && folder.substr(0, folder.size() - 1) == installedFolder;
  if (!installed && access(folder.empty() ? "." : folder.c_str(), W_OK) == 0) return folder + "VZIUtil.ini";
  const char* xdg = getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset. The path is only put together here; no folder is
  // created.
  std::string base = xdg && *xdg ? xdg : std::string(getenv("HOME") ? getenv("HOME") : ".") + "/.config";
  return base + "/VZIUtil.ini";
}
