// The worker pool of a run over a collection: files beside each other up to
// N, a file that must run alone waiting for those before it, the run ended
// by a file, and the progress of the whole run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "batch_progress.h"
#include "batch_run.h"

namespace {

// Files that note how many run at once and on which slots.
struct Tracker {
  std::mutex mutex;
  int running = 0, most = 0;
  std::set<int> slotsInUse;
  bool slotClash = false, aloneBroken = false;
  std::vector<size_t> order;  // as they started

  BatchFile File(size_t index, bool parallel, FileOutcome outcome = FileOutcome::Done) {
    return {parallel, [this, index, parallel, outcome](int slot) {
              {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(index);
                running++;
                most = std::max(most, running);
                if (!parallel && running != 1) aloneBroken = true;
                if (!slotsInUse.insert(slot).second) slotClash = true;
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              std::lock_guard<std::mutex> lock(mutex);
              running--;
              slotsInUse.erase(slot);
              return outcome;
            }};
  }
};

TEST(BatchRun, FilesBesideEachOtherUpToTheWorkers) {
  for (int workers : {1, 2, 3}) {
    Tracker t;
    std::vector<BatchFile> files;
    for (size_t i = 0; i < 8; i++) files.push_back(t.File(i, true));
    std::atomic<int> ended{0};
    BatchRun run(workers);
    run.fileEnded = [&](size_t, FileOutcome) { ended++; };
    auto outcomes = run.Run(files);
    EXPECT_EQ(t.most, workers);
    EXPECT_FALSE(t.slotClash);
    EXPECT_EQ(ended.load(), 8);
    for (const auto& o : outcomes) EXPECT_EQ(o, FileOutcome::Done);
  }
}

// A file that may not run beside others starts after those before it ended,
// and those after it wait for it: the order a one-at-a-time run has.
TEST(BatchRun, FileThatRunsAlone) {
  Tracker t;
  std::vector<BatchFile> files{t.File(0, true), t.File(1, true), t.File(2, false), t.File(3, true),
                               t.File(4, true)};
  BatchRun(2).Run(files);
  EXPECT_FALSE(t.aloneBroken);
  ASSERT_EQ(t.order.size(), 5u);
  EXPECT_EQ(t.order[2], 2u);
}

// A file that ends the run lets the files running finish; none starts after it.
TEST(BatchRun, RunEndedAndStop) {
  Tracker t;
  std::vector<BatchFile> files{t.File(0, true), t.File(1, false, FileOutcome::RunEnded), t.File(2, true),
                               t.File(3, true)};
  auto outcomes = BatchRun(2).Run(files);
  EXPECT_EQ(outcomes[0], FileOutcome::Done);
  EXPECT_EQ(outcomes[1], FileOutcome::RunEnded);
  EXPECT_FALSE(outcomes[2].has_value());
  EXPECT_FALSE(outcomes[3].has_value());

  Tracker s;
  std::vector<BatchFile> more;
  for (size_t i = 0; i < 6; i++) more.push_back(s.File(i, true, FileOutcome::Failed));
  BatchRun stopped(2);
  std::atomic<int> ended{0};
  stopped.fileEnded = [&](size_t, FileOutcome) { ended++; };
  stopped.stopRequested = [&] { return ended.load() >= 1; };
  auto left = stopped.Run(more);
  int started = 0;
  for (const auto& o : left) started += o.has_value();
  EXPECT_LT(started, 6);
  EXPECT_GE(started, 1);
}

TEST(BatchProgress, Figures) {
  BatchProgress p(3, 3000, 2);
  p.FileBegins(0, 1000);
  p.FileBegins(1, 2000);
  p.FileFraction(0, 1, 2);
  p.FileFraction(1, 1, 4);
  BatchFigures f = p.Figures();
  EXPECT_EQ(f.bytesDone, 1000);
  EXPECT_EQ(f.filesEnded, 0);
  p.FileEnds(0);
  f = p.Figures();
  EXPECT_EQ(f.bytesDone, 1500);
  EXPECT_EQ(f.filesEnded, 1);
  EXPECT_EQ(f.files, 3);
  EXPECT_EQ(BatchLine(f, false).substr(0, 18), "1/3 files  2 KB of");
  EXPECT_EQ(ShownBytes(85.3e6), "85.3 MB");
  EXPECT_EQ(ShownBytes(8.12e9), "8.12 GB");
}

}  // namespace
