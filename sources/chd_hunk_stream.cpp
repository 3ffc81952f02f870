// Hunks in order, decoded ahead (see chd_hunk_stream.h).
//
// A ring of slots, a few per thread: a worker takes the next hunk whose slot
// is free, decodes it there with a cursor of its own, and the caller takes
// the slots in hunk order, freeing each when it asks for the next.
#include "chd_hunk_stream.h"

#include <algorithm>

namespace chdread {

ChdHunkStream::ChdHunkStream(const ChdDisc& disc, unsigned threads) : disc_(disc), count_(disc.map.size()) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  slots_.resize(3 * size_t(threads));
  for (Slot& s : slots_) s.bytes.resize(disc.header.hunkBytes);
  for (unsigned i = 0; i < threads; i++) workers_.emplace_back([this] { Work(); });
}

ChdHunkStream::~ChdHunkStream() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ChdHunkStream::Work() {
  ChdCursor cursor;
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    changed_.wait(g, [&] {
      return stopping_ ||
             (nextToDecode_ < count_ && slots_[nextToDecode_ % slots_.size()].state == SlotState::Free);
    });
    if (stopping_) return;
    const uint64_t n = nextToDecode_++;
    Slot& s = slots_[n % slots_.size()];
    s.state = SlotState::Decoding;
    g.unlock();
    HunkFault fault = HunkFault::None;
    ReadChdHunk(disc_, &cursor, n, s.bytes.data(), &fault);
    g.lock();
    s.fault = fault;
    s.state = SlotState::Ready;
    changed_.notify_all();
  }
}

bool ChdHunkStream::Next(uint64_t* number, const uint8_t** bytes, HunkFault* fault) {
  std::unique_lock<std::mutex> g(lock_);
  if (holding_) {
    slots_[(nextToGive_ - 1) % slots_.size()].state = SlotState::Free;
    holding_ = false;
    changed_.notify_all();
  }
  if (nextToGive_ >= count_) return false;
  Slot& s = slots_[nextToGive_ % slots_.size()];
  changed_.wait(g, [&] { return s.state == SlotState::Ready; });
  *number = nextToGive_++;
  holding_ = true;
  *fault = s.fault;
  *bytes = s.fault == HunkFault::None ? s.bytes.data() : nullptr;
  return true;
}

}  // namespace chdread
