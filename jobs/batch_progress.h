// The progress of a whole run over many files: files ended of the total,
// bytes (each file weighs the size of what it reads), the speed so far and
// the time left. Workers report their file's fraction; a front end reads a
// snapshot and draws one line (or the window's bar) from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct BatchFigures {
  int filesEnded = 0, files = 0;
  int64_t bytesDone = 0, bytes = 0;
  double seconds = 0;         // since the run began
  double bytesPerSecond = 0;  // 0 until there is something to measure
  double secondsLeft = -1;    // -1 while it cannot be told
};

class BatchProgress {
 public:
  // `files` with `bytes` between them, on `workers` slots.
  BatchProgress(int files, int64_t bytes, int workers);

  // The file of `weight` bytes on `slot` begins / has done position/maximum / ended.
  void FileBegins(int slot, int64_t weight);
  void FileFraction(int slot, int64_t position, int64_t maximum);
  void FileEnds(int slot);

  BatchFigures Figures() const;

 private:
  struct Slot {
    int64_t weight = 0;
    double fraction = 0;
  };
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point start_;
  int files_, ended_ = 0;
  int64_t bytes_, endedBytes_ = 0;
  std::vector<Slot> slots_;
};

// "12/40 files  1.2 GB of 8.1 GB  85.3 MB/s  2:05 left", in the user's language.
std::string BatchLine(const BatchFigures& figures, bool japanese);
// Bytes for people: "812 KB", "85.3 MB", "8.1 GB" (powers of 1000).
std::string ShownBytes(double bytes);
