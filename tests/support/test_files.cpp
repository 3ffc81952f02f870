/*
 * Gives tests scratch files, shell commands, mounts and child processes. The file helpers throw
 * when a file cannot be opened or made, so a broken setup ends the test, while the shell and mount
 * helpers return false and leave the choice to the caller.
 */
#include "test_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vzi-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern, so path_ is taken only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  size_t put = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), f);
  // Buffered bytes may fail only at the close, which comes first so that a short write also closes
  // the file.
  if (fclose(f) != 0 || put != bytes.size()) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFileBytes(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  Bytes out;
  uint8_t buf[65536];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + got);
  fclose(f);
  return out;
}

void MakeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path);
}

bool RunIn(const std::string& folder, const std::string& commands) {
  return system(("cd '" + folder + "' && " + commands).c_str()) == 0;
}

int ResultWithin(int seconds, const std::function<int()>& work) {
  fflush(nullptr);  // the child must not write the parent's buffered output again
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // _exit skips the exit handlers copied from the parent. Only the low byte survives: 256 arrives
  // as 0.
  if (child == 0) _exit(work() & 0xFF);
  int status = 0;
  // Polls every 10 ms, so 2 seconds allow 200 polls.
  for (int waited = 0; waited < seconds * 100; waited++) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(child, SIGKILL);
  // Reaps the killed child, which would otherwise stay a zombie.
  waitpid(child, &status, 0);
  return -1;
}

std::string TestDataPath(const std::string& relative) {
  return std::string(VZI_TEST_DATA) + "/" + relative;
}

bool MountSmallTmpfs(const std::string& folder, const char* size) {
  std::filesystem::create_directories(folder);
  if (getuid() != 0) return false;
  std::string cmd = std::string("mount -t tmpfs -o size=") + size + " tmpfs '" + folder + "' 2>/dev/null";
  return system(cmd.c_str()) == 0;
}

bool UnmountTmpfs(const std::string& folder) {
  return system(("umount '" + folder + "'").c_str()) == 0;
}
