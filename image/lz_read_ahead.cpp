// Chunks of an LZ-coded stream read ahead in file order and decoded on all
// cores. LZ chunks are independent (each starts with a fresh item table and
// never reaches before its own start), so a batch of them decodes in
// parallel while the runs are still handed out one by one, in order.
//
// Only chunks the stream certainly holds are read ahead: a chunk gives at
// most 16 blocks, so ceil(blocks left / 16) more chunks lie in the file
// before the stream's end, and reading them leaves the file exactly where
// reading them one at a time would. A cut-short chunk ends the batch and is
// reported when its turn comes, as it would be without read-ahead.
#include "lz_read_ahead.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "chunk_decoders.h"

namespace {

constexpr int kMaxThreads = 8;
constexpr int kChunksPerThread = 8;  // 256 KiB of output each: thread hand-over costs vanish

// Processors this process may run on (a taskset or container limit counts).
int UsableProcessors() {
  static const int usable = [] {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
  }();
  return usable;
}

}  // namespace

// Workers that live as long as the read-ahead; the calling thread decodes
// too. Jobs are taken from one counter, so a slow chunk holds back no other.
class DecodePool {
 public:
  explicit DecodePool(int threads) {
    for (int i = 1; i < threads; i++) workers_.emplace_back([this] { Serve(); });
  }
  ~DecodePool() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
  }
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
  void TakeJobs() {
    for (size_t i; (i = next_.fetch_add(1)) < count_;) job_(i);
  }
  void Serve() {
    uint64_t seen = 0;
    for (;;) {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      hold.unlock();
      TakeJobs();
      hold.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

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

struct LzReadAhead {
  struct Chunk {
    LzChunkBytes bytes;
    BlockRun run{};
    int result = 0;
    int64_t endPosition = 0;  // image->position after this chunk
  };
  DecodePool pool{UsableProcessors()};
  const StreamRecord* stream = nullptr;  // the stream the batch belongs to
  int blockSize = 0;
  std::vector<Chunk> chunks;
  size_t count = 0, next = 0;            // chunks in the batch, handed out
};

// Reads up to `wanted` chunks; a cut-short one ends the batch.
static void ReadBatch(DiscImage* image, LzReadAhead* a, size_t wanted) {
  if (a->chunks.size() < wanted) a->chunks.resize(wanted);
  a->count = a->next = 0;
  while (a->count < wanted) {
    LzReadAhead::Chunk& c = a->chunks[a->count++];
    c.run.blockSize = a->blockSize;
    int complete = ReadLzChunk(image, a->blockSize, &c.bytes);
    c.endPosition = image->position;
    if (!complete) break;
  }
}

int ReadLzRun(DiscImage* image, BlockRun* run) {
  StreamRecord* s = image->currentStream;
  int64_t left = int64_t(s->track->length) - s->blocksDone;
  int64_t certain = (left + vzi::kBlocksPerChunk - 1) / vzi::kBlocksPerChunk;
  LzReadAhead* a = image->lzReadAhead.get();
  bool batchHasMore = a && a->stream == s && a->blockSize == run->blockSize && a->next < a->count;
  if (!batchHasMore) {
    if (certain <= 1 || (!a && UsableProcessors() == 1)) return DecodeLzChunk(image, run, nullptr);
    if (!a) image->lzReadAhead = std::make_shared<LzReadAhead>();
    a = image->lzReadAhead.get();
    if (a->pool.threads() == 1) return DecodeLzChunk(image, run, nullptr);
    a->stream = s;
    a->blockSize = run->blockSize;
    int64_t batch = int64_t(a->pool.threads()) * kChunksPerThread;
    ReadBatch(image, a, size_t(certain < batch ? certain : batch));
    a->pool.Run(a->count, [a](size_t i) {
      LzReadAhead::Chunk& c = a->chunks[i];
      c.result = DecodeLzChunkBytes(&c.bytes, &c.run, nullptr);
    });
  }
  LzReadAhead::Chunk& c = a->chunks[a->next++];
  run->buffer.swap(c.run.buffer);
  run->count = c.run.count;
  image->position = c.endPosition;  // where reading one chunk at a time would be
  if (!c.bytes.complete) {
    a->next = a->count;  // nothing after a cut-short chunk was read
    ReportLzCutShort(image->path.c_str());
  }
  return c.result;
}

void DropLzReadAhead(DiscImage* image) {
  if (image->lzReadAhead) image->lzReadAhead->stream = nullptr;
}
