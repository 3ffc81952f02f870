/*
 * Looks up a name in a folder, first as written and then by listing the folder for an entry equal
 * but for ASCII case. Files and folders share this one search, which is handed the test an entry
 * must pass. Nothing is kept between calls.
 */
#include "file_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "byte_io.h"

namespace {

bool IsReadableFile(const std::string& path) {
  return IsRegularFile(path.c_str()) && FileExists(path.c_str());
}
bool IsFolderPath(const std::string& path) {
  return IsFolder(path.c_str()) == 1;
}

// The entry of folder named `name` without regard to ASCII case that passes `fits`.
std::string FindEntry(const std::string& folder, const std::string& name, bool (*fits)(const std::string&)) {
  if (name.empty()) return "";
  std::string exact = folder + name;
  if (fits(exact)) return exact;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return "";
  std::string found;
  while (struct dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      std::string candidate = folder + entry->d_name;
      // An entry of the right name but the wrong kind does not end the search, since another
      // spelling further on may fit.
      if (fits(candidate)) {
        found = candidate;
        break;
      }
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

int IsFolder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

std::string FindInFolder(const std::string& folder, const std::string& name) {
  return FindEntry(folder, name, IsReadableFile);
}

std::string FindFolderInFolder(const std::string& folder, const std::string& name) {
  return FindEntry(folder, name, IsFolderPath);
}
