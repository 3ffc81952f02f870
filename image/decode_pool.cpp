/*
 * Runs batches of jobs on the calling thread and on workers that sleep between batches.
 */
#include "decode_pool.h"

#include <sched.h>

namespace {
constexpr int kMaxThreads = 8;
}

int UsableProcessors() {
  static const int usable = [] {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
  }();
  return usable;
}

DecodePool::DecodePool(int threads) {
  // Starts at 1 because the thread calling Run takes jobs too.
  for (int i = 1; i < threads; i++) workers_.emplace_back([this] { Serve(); });
}

DecodePool::~DecodePool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void DecodePool::TakeJobs() {
  for (size_t i; (i = next_.fetch_add(1)) < count_;) job_(i);
}

void DecodePool::Serve() {
  uint64_t seen = 0;
  for (;;) {
    std::unique_lock<std::mutex> hold(lock_);
    // Comparing generations lets a worker join a batch once and ignore spurious wakeups.
    wake_.wait(hold, [&] { return quit_ || generation_ != seen; });
    if (quit_) return;
    seen = generation_;
    hold.unlock();
    TakeJobs();
    hold.lock();
    // Run waits for zero, so job_ outlives every worker's use of it.
    if (--busy_ == 0) done_.notify_one();
  }
}
