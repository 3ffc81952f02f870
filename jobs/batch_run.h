// The files of a run handed to workers: up to N at a time, in run order.
// A file that may not run beside others (it opens a window, loads a DAT
// file the files after it match against, gathers the audio files of its
// folder) waits for the files before it and holds back those after it, so
// a run in parallel does what the same run one file at a time does.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "file_outcome.h"

struct BatchFile {
  bool parallel = false;  // may run beside other files
  // The file's work; `slot` names the worker it runs on (0..workers-1),
  // the same for no two files that run at the same time.
  std::function<FileOutcome(int slot)> run;
};

class BatchRun {
 public:
  // `workers`: files at a time, at least 1.
  explicit BatchRun(int workers) : workers_(workers < 1 ? 1 : workers) {}

  // Called after each file ends (index into the files, its outcome), from
  // the thread that ran it, one call at a time.
  std::function<void(size_t index, FileOutcome outcome)> fileEnded;
  // Polled before each file starts: true when no further file may start
  // (a stop confirmed, a termination signal).
  std::function<bool()> stopRequested;

  // Runs the files; the result holds each file's outcome, nothing for a
  // file that never started (a file ended the run, or a stop came first).
  std::vector<std::optional<FileOutcome>> Run(const std::vector<BatchFile>& files);

 private:
  int workers_;
};
