// Every hunk of a compressed hunks file in order, decoded ahead on several
// threads: for reading a whole disc (a check, a conversion) at the speed of
// all cores while the caller takes the hunks one after the other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "chd_reader.h"

namespace chdread {

class ChdHunkStream {
 public:
  // threads: decoders at once (0: one per processor).
  ChdHunkStream(const ChdDisc& disc, unsigned threads = 0);
  ~ChdHunkStream();
  ChdHunkStream(const ChdHunkStream&) = delete;
  ChdHunkStream& operator=(const ChdHunkStream&) = delete;

  // The next hunk: its number and bytes (valid until the next call), or
  // null bytes and *fault when it could not be read. false after the last.
  bool Next(uint64_t* number, const uint8_t** bytes, HunkFault* fault);

 private:
  enum class SlotState { Free, Decoding, Ready };
  struct Slot {
    std::vector<uint8_t> bytes;
    HunkFault fault = HunkFault::None;
    SlotState state = SlotState::Free;
  };
  void Work();

  const ChdDisc& disc_;
  const uint64_t count_;
  std::vector<Slot> slots_;  // hunk n in slot n % size
  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t nextToDecode_ = 0, nextToGive_ = 0;
  bool holding_ = false;  // the caller holds the slot of hunk nextToGive_ - 1
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace chdread
