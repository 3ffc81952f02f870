// A small pool of threads that decodes a batch of compressed chunks: the
// calling thread and the workers take jobs from one counter, so a slow
// chunk holds back no other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Processors this process may run on (a taskset or container limit counts),
// at most 8.
int UsableProcessors();

// Workers that live as long as the pool; the calling thread decodes too.
class DecodePool {
 public:
  explicit DecodePool(int threads);
  ~DecodePool();
  int threads() const { return int(workers_.size()) + 1; }

  // Calls job(i) for every i < count, on all threads; returns when all are done.
  template <typename Job>
  void Run(size_t count, Job job) {
    std::unique_lock<std::mutex> hold(lock_);
    job_ = [&](size_t i) { job(i); };
    count_ = count;
    next_ = 0;
    busy_ = int(workers_.size());
    generation_++;
    hold.unlock();
    wake_.notify_all();
    TakeJobs();
    hold.lock();
    done_.wait(hold, [this] { return busy_ == 0; });
  }

 private:
  void TakeJobs();
  void Serve();

  std::vector<std::thread> workers_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::function<void(size_t)> job_;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  int busy_ = 0;
  uint64_t generation_ = 0;
  bool quit_ = false;
};
