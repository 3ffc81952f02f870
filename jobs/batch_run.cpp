// The worker pool of a run (see batch_run.h). The thread that calls Run
// schedules: it hands parallel files to the workers while fewer than N are
// busy, and runs a file that must run alone itself once they are idle.
#include "batch_run.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

std::vector<std::optional<FileOutcome>> BatchRun::Run(const std::vector<BatchFile>& files) {
  std::vector<std::optional<FileOutcome>> outcomes(files.size());
  std::mutex mutex;
  std::condition_variable changed;
  std::mutex endedMutex;  // fileEnded one call at a time
  std::deque<size_t> queue;
  std::vector<int> freeSlots;
  for (int s = workers_ - 1; s >= 0; s--) freeSlots.push_back(s);
  size_t busy = 0;  // queued or running
  bool runEnded = false, closing = false;

  auto stopNow = [&] { return runEnded || (stopRequested && stopRequested()); };
  // After a file: its outcome kept, the run ended when the file says so.
  auto finish = [&](size_t index, FileOutcome outcome) {
    {
      std::lock_guard<std::mutex> lock(endedMutex);
      if (fileEnded) fileEnded(index, outcome);
    }
    std::lock_guard<std::mutex> lock(mutex);
    outcomes[index] = outcome;
    if (outcome == FileOutcome::RunEnded) runEnded = true;
  };

  std::vector<std::thread> threads;
  auto worker = [&] {
    for (;;) {
      size_t index;
      int slot;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return !queue.empty() || closing; });
        if (queue.empty()) return;
        index = queue.front();
        queue.pop_front();
        slot = freeSlots.back();
        freeSlots.pop_back();
      }
      FileOutcome outcome = files[index].run(slot);
      finish(index, outcome);
      {
        std::lock_guard<std::mutex> lock(mutex);
        freeSlots.push_back(slot);
        busy--;
      }
      changed.notify_all();
    }
  };

  for (size_t i = 0; i < files.size(); i++) {
    std::unique_lock<std::mutex> lock(mutex);
    if (files[i].parallel && workers_ > 1) {
      changed.wait(lock, [&] { return busy < size_t(workers_) || runEnded; });
      if (stopNow()) break;
      if (threads.size() < size_t(workers_)) threads.emplace_back(worker);
      queue.push_back(i);
      busy++;
      lock.unlock();
      changed.notify_all();
      continue;
    }
    changed.wait(lock, [&] { return busy == 0; });
    if (stopNow()) break;
    lock.unlock();
    finish(i, files[i].run(0));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return busy == 0; });
    closing = true;
  }
  changed.notify_all();
  for (std::thread& t : threads) t.join();
  return outcomes;
}
