// Mode-1 sectors made around 2048-byte blocks on every core the process may
// use. The EDC and P/Q parity are most of the work of turning blocks into
// raw sectors, so a batch is cut into contiguous ranges of sectors and each
// thread makes the sectors of the ranges it takes, in place in the caller's
// buffer: nothing is copied but the blocks into their sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class DecodePool;

class Mode1Maker {
 public:
  Mode1Maker();
  ~Mode1Maker();
  Mode1Maker(const Mode1Maker&) = delete;
  Mode1Maker& operator=(const Mode1Maker&) = delete;

  // Sector i of `count` at out + i * 2352, around the block at blocks[i],
  // with the address first + i. Safe from several threads: a caller that
  // finds the helpers busy with another batch makes its sectors alone.
  void Make(uint8_t* out, const uint8_t* const* blocks, size_t count, uint32_t first);
  // The same for `count` blocks back to back at `data`.
  void Make(uint8_t* out, const uint8_t* data, size_t count, uint32_t first);

 private:
  // fill(from, to) for contiguous ranges that cover [0, count), on every
  // thread when the pool is free and the batch is worth cutting.
  void Split(size_t count, const std::function<void(size_t, size_t)>& fill);

  std::unique_ptr<DecodePool> pool_;  // made for the first batch worth cutting
  std::mutex busy_;                   // held while the pool works on a batch
};
