// The system's table of mounts (/proc/self/mountinfo), for the checks of
// the mount commands: whether a folder already carries a mount, whether
// that mount is ours, and whether its server still answers.
#pragma once

#include <string>
#include <vector>

struct MountEntry {
  std::string point;  // the folder mounted on, as the kernel names it
  std::string type;   // the file system type ("fuse.vziutil" for ours)
};

// Every mount, in the order they were made; empty when the table cannot be read.
std::vector<MountEntry> ReadMountTable();
// The folder as the table names it: absolute, links resolved. A mount whose
// server ended cannot be looked at: then only the folders above it are
// resolved.
std::string MountTablePath(const std::string& folder);
// The last mount made on `point` (the one that is seen there), or null.
const MountEntry* TopMountAt(const std::vector<MountEntry>& table, const std::string& point);
// The file system type of our own mounts.
constexpr const char* kOwnMountType = "fuse.vziutil";
