#include "file_lookup.h"

#include <dirent.h>
#include <strings.h>

#include "byte_io.h"

std::string FindInFolder(const std::string& folder, const std::string& name) {
  if (name.empty()) return "";
  std::string exact = folder + name;
  if (IsRegularFile(exact.c_str()) && FileExists(exact.c_str())) return exact;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return "";
  std::string found;
  while (struct dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      std::string candidate = folder + entry->d_name;
      if (IsRegularFile(candidate.c_str()) && FileExists(candidate.c_str())) {
        found = candidate;
        break;
      }
    }
  }
  closedir(dir);
  return found;
}
