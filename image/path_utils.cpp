// File-name operations (see path_utils.h).
#include "path_utils.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

// Splits paths, edits file names, orders names and shortens paths for display, working on the text
// except where two paths are compared through stat. The splitting functions all rest on the last
// separator, and the extension is looked for only behind it. The functions taking a plain char*
// shorten the caller's buffer in place by writing a terminator. A std::string passed to them
// through data() keeps its old size until it is resized.
static const char* LastSeparator(const char* path) {
  return strrchr(path, kPathSeparator);
}

// Index of the extension's dot, or -1: the last dot after the last separator,
// never the string's first character.
static long ExtensionDot(const char* path) {
  const char* name = FileNamePart(path);
  const char* dot = strrchr(name, '.');
  if (!dot || dot == path) return -1;
  return dot - path;
}

// Compares the tail without regard to case; the dot counts only if suffix contains it, and an
// empty suffix matches every name.
int HasExtension(const char* name, const char* suffix) {
  size_t n = strlen(name), s = strlen(suffix);
  if (n < s) return 0;
  const char* tail = name + (n - s);
  for (size_t i = 0; i < s; i++)
    if (tolower((unsigned char)tail[i]) != tolower((unsigned char)suffix[i])) return 0;
  return 1;
}

// Compares the folder text alone, so two spellings of one folder count as different.
int SameFolder(const char* a, const char* b) {
  return FolderOf(a) == FolderOf(b);
}

// Drive letters do not exist here: two paths share a "drive" when their
// folders are on the same device. Falls back to the first characters (the
// letter rule) when a folder cannot be examined.
int SameDrive(const char* a, const char* b) {
  std::string fa = FolderOf(a), fb = FolderOf(b);
  struct stat sa, sb;
  // A bare file name has an empty folder, which stat would reject, so "." stands in for it.
  if (stat(fa.empty() ? "." : fa.c_str(), &sa) == 0 && stat(fb.empty() ? "." : fb.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev;
  return tolower((unsigned char)a[0]) == tolower((unsigned char)b[0]);
}

const char* FileNamePart(const char* path) {
  const char* sep = LastSeparator(path);
  return sep ? sep + 1 : path;
}

const char* FileNamePartAnySeparator(const char* name) {
  const char* start = name;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\') start = p + 1;
  return start;
}

std::string FolderOf(const char* path) {
  const char* sep = LastSeparator(path);
  return sep ? std::string(path, size_t(sep - path) + 1) : std::string();
}

std::string FileNameCopy(const char* path) {
  return FileNamePart(path);
}

std::string BaseName(const char* path) {
  std::string name = FileNamePart(path);
  long dot = ExtensionDot(name.c_str());
  if (dot >= 0) name.resize(size_t(dot));
  return name;
}

std::string ReplaceExtension(const char* path, const char* ext) {
  long dot = ExtensionDot(path);
  // The dot goes with the old extension, so ext must bring its own; a path without an extension
  // just gets ext appended.
  std::string out = dot >= 0 ? std::string(path, size_t(dot)) : std::string(path);
  return out + ext;
}

int CutToFolder(char* path) {
  size_t n = strlen(path);
  const char* sep = LastSeparator(path);
  size_t keep = sep ? size_t(sep - path) + 1 : 0;
  path[keep] = '\0';
  return int(n - keep);
}

int StripExtension(char* name) {
  long dot = ExtensionDot(name);
  if (dot < 0) return 0;
  int removed = int(strlen(name) - size_t(dot));
  name[dot] = '\0';
  return removed;
}

// Never removes the first character, so a name made only of digits keeps one: "2024" becomes "2"
// and the result is 3.
int TrimTrailingDigits(char* name) {
  size_t n = strlen(name), end = n;
  while (end > 1 && isdigit((unsigned char)name[end - 1])) end--;
  name[end] = '\0';
  return int(n - end);
}

int RemoveTrailingSeparator(char* name) {
  size_t n = strlen(name);
  if (n == 0 || !strchr(" %-:_~", name[n - 1])) return 0;
  name[n - 1] = '\0';
  return 1;
}

int HasTrackNumberSuffix(const char* name) {
  std::string copy = name;
  std::string digits = copy;
  int d = TrimTrailingDigits(copy.data());
  copy.resize(strlen(copy.c_str()));
  if (d == 0) return 0;
  if (RemoveTrailingSeparator(copy.data())) return 1;
  // Without a separator only three digits starting with 0 count: "Song002" passes, "Song102" does
  // not. copy.size() is the index of the first digit cut off.
  return d == 3 && digits[copy.size()] == '0';
}

std::string WithoutTrackNumber(const std::string& name) {
  if (!HasTrackNumberSuffix(name.c_str())) return name;
  std::string s = name;
  TrimTrailingDigits(s.data());
  s.resize(strlen(s.c_str()));
  RemoveTrailingSeparator(s.data());
  s.resize(strlen(s.c_str()));
  return s;
}

// Device and inode decide, so links to one file match; a path that cannot be examined gives 0.
int SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The digit run of s from i: its value's digits without leading zeros.
static std::string DigitRun(const std::string& s, size_t* i) {
  size_t start = *i;
  while (*i < s.size() && isdigit((unsigned char)s[*i])) (*i)++;
  size_t first = start;
  while (first + 1 < *i && s[first] == '0') first++;
  return s.substr(first, *i - first);
}

int CompareNames(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[j];
    if (isdigit(ca) && isdigit(cb)) {
      std::string da = DigitRun(a, &i), db = DigitRun(b, &j);
      // With leading zeros gone, the longer run is the larger number, so "track2" sorts before
      // "track10" and no length of digits can overflow.
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (int c = da.compare(db)) return c;
      continue;
    }
    int la = tolower(ca), lb = tolower(cb);
    if (la != lb) return la < lb ? -1 : 1;
    i++, j++;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Names equal so far may differ in case or leading zeros; the byte comparison leaves 0 for
  // identical strings only.
  return a.compare(b);
}

std::string ShownPath(const std::string& path) {
  if (path.size() < 37) return path;
  size_t from = path.size() - 36;
  while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) from++;
  // A whole folder name reads better than its last letters ("..mp/out").
  size_t slash = path.find('/', from);
  if (slash != std::string::npos && slash + 1 < path.size()) from = slash;
  return ".." + path.substr(from);
}
