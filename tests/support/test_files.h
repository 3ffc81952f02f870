// Temporary files and folders for tests, removed when the test ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFileBytes(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);
// Mounts a tmpfs of `size` ("256k") on the folder, made first; false when
// that cannot be done here (not root, no mount). UnmountTmpfs undoes it.
bool MountSmallTmpfs(const std::string& folder, const char* size);
bool UnmountTmpfs(const std::string& folder);
// A checked-in fixture under tests/data.
std::string TestDataPath(const std::string& relative);

// Runs shell commands in `folder`; true when they all succeed.
bool RunIn(const std::string& folder, const std::string& commands);

// Makes a FIFO (named pipe) at path; throws when it cannot.
void MakeFifo(const std::string& path);
// Runs work in a forked child and gives its result (0..255), or -1 when it
// did not end within `seconds` (the child is then killed) or ended by a
// signal. For reads that could block for ever, such as opening a FIFO.
int ResultWithin(int seconds, const std::function<int()>& work);
