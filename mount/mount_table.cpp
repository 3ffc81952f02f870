// The mount table (see mount_table.h), read from the kernel's
// /proc/self/mountinfo (proc(5)): one mount a line, the mount point in field
// 5, the type after the " - " that ends the optional fields. Blanks, tabs,
// line feeds and backslashes in a path are written there as octal escapes.
#include "mount_table.h"

#include <limits.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace {

// "\040" and its kind back to the byte.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); i++) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

std::vector<MountEntry> ReadMountTable() {
  std::vector<MountEntry> table;
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string id, parent, device, root, point, word;
    if (!(words >> id >> parent >> device >> root >> point)) continue;
    while (words >> word && word != "-") {
    }
    MountEntry entry{Unescaped(point), ""};
    if (words >> entry.type) table.push_back(entry);
  }
  return table;
}

std::string MountTablePath(const std::string& folder) {
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved)) return resolved;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  const std::string last = path.substr(slash + 1);
  if (!realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), resolved)) return path;
  const std::string parent = resolved;
  return (parent == "/" ? "" : parent) + "/" + last;
}

const MountEntry* TopMountAt(const std::vector<MountEntry>& table, const std::string& point) {
  const MountEntry* top = nullptr;
  for (const MountEntry& entry : table)
    if (entry.point == point) top = &entry;
  return top;
}
