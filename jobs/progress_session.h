// The progress of one job: begun once with the size of the work in bytes,
// advanced in bytes as the work is done, and ended (the progress hidden, the
// writing flag cleared) when the job ends, on every path. The file, track
// and block counters show only with verbose progress, as the window does.
#pragma once

#include <cstdint>
#include <string>

class JobHost;

class ProgressSession {
 public:
  // `verbose`: progress is shown (the verbose option of the run).
  ProgressSession(JobHost* host, bool verbose) : host_(host), verbose_(verbose) {}
  ~ProgressSession() { End(); }
  ProgressSession(const ProgressSession&) = delete;
  ProgressSession& operator=(const ProgressSession&) = delete;

  // `total` bytes of work from here; shown when verbose and there is work.
  // `writes`: the job writes output, so closing the window asks first.
  void Begin(int64_t total, bool writes = true);
  // `bytes` more of the work done.
  void Add(int64_t bytes);
  // `bytes` of the work that will not be done after all (a track skipped,
  // a track found shorter): the total shrinks.
  void Drop(int64_t bytes);
  int64_t done() const { return done_; }

  // The counters, shown only with verbose progress.
  void ShowFile(const std::string& path);
  void ShowTrack(int number, int count);
  void ShowBlocks(int64_t done, int64_t total);
  bool verbose() const { return verbose_; }

  // Hides the progress and clears the writing flag; also at the job's end.
  void End();

 private:
  void ShowFraction();

  JobHost* host_;
  bool verbose_;
  bool begun_ = false, writes_ = false;
  int64_t total_ = 1;  // bytes, never 0
  int64_t done_ = 0;
};
