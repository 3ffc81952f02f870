/*
 * Passes blocks from a producer to one consumer thread through a ring of reused buffers. Put fills
 * the block at filling_ and HandOver queues it once full; Consume takes the oldest queued block
 * and runs the callback without holding mutex_. After a refusal the remaining blocks are drained
 * unread, so the producer isn't left waiting. Room, Put and Finish belong to a single thread, as
 * they use filling_ without the lock.
 */
#include "block_pipeline.h"

#include <algorithm>
#include <cstring>

// At least two blocks, since with one HandOver would wait out each consumption and the threads
// would never overlap.
BlockPipeline::BlockPipeline(size_t blockBytes, size_t blocks, Consumer consume)
    : consume_(std::move(consume)), ring_(std::max<size_t>(blocks, 2)) {
  for (Block& b : ring_) b.bytes.resize(blockBytes);
  worker_ = std::thread([this] { Consume(); });
}

BlockPipeline::~BlockPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void BlockPipeline::Consume() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || ending_; });
    if (queued_ == 0) return;
    // With 4 blocks, filling_ 1 and queued_ 2, the oldest is (1 + 4 - 2) % 4 = 3.
    Block& b = ring_[(filling_ + ring_.size() - queued_) % ring_.size()];
    const bool skip = refused_;
    lock.unlock();
    const bool taken = skip || consume_(b.bytes.data(), b.used);
    b.used = 0;
    lock.lock();
    if (!taken) refused_ = true;
    // Lowered only after the callback returns, so the producer can't refill a block still being
    // read.
    queued_--;
    changed_.notify_all();
  }
}

void BlockPipeline::HandOver() {
  std::unique_lock<std::mutex> lock(mutex_);
  queued_++;
  filling_ = (filling_ + 1) % ring_.size();
  changed_.notify_all();
  changed_.wait(lock, [this] { return queued_ < ring_.size(); });  // the next block to fill is free
}

uint8_t* BlockPipeline::Room(size_t* size) {
  Block& b = ring_[filling_];  // a full block is handed over at once: some room is left
  *size = b.bytes.size() - b.used;
  return b.bytes.data() + b.used;
}

bool BlockPipeline::Put(const uint8_t* bytes, size_t size) {
  while (size > 0) {
    Block& b = ring_[filling_];
    size_t piece = std::min(size, b.bytes.size() - b.used);
    if (bytes != b.bytes.data() + b.used) memcpy(b.bytes.data() + b.used, bytes, piece);
    b.used += piece;
    bytes += piece;
    size -= piece;
    if (b.used == b.bytes.size()) HandOver();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return !refused_;
}

bool BlockPipeline::Finish() {
  if (ring_[filling_].used > 0) HandOver();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queued_ == 0; });
  return !refused_;
}
