// Mode-1 sectors on every core (see mode1_maker.h).
#include "mode1_maker.h"

#include <algorithm>

#include "decode_pool.h"
#include "cd_sectors.h"

namespace {

// A range is never cut smaller than this (waking a thread for less costs
// more than the sectors), and a batch into a few ranges per thread, so a
// thread the machine holds back leaves its share to the others.
constexpr size_t kLeastRange = 32;
constexpr size_t kRangesPerThread = 4;

}  // namespace

Mode1Maker::Mode1Maker() = default;

Mode1Maker::~Mode1Maker() = default;

void Mode1Maker::Split(size_t count, const std::function<void(size_t, size_t)>& fill) {
  const size_t threads = size_t(UsableProcessors());
  const size_t ranges = threads > 1 ? std::min(threads * kRangesPerThread, count / kLeastRange) : 0;
  std::unique_lock<std::mutex> hold(busy_, std::defer_lock);
  if (ranges < 2 || !hold.try_lock()) return fill(0, count);
  if (!pool_) pool_ = std::make_unique<DecodePool>(int(threads));  // at the first batch worth cutting
  pool_->Run(ranges, [&](size_t k) { fill(count * k / ranges, count * (k + 1) / ranges); });
}

void Mode1Maker::Make(uint8_t* out, const uint8_t* const* blocks, size_t count, uint32_t first) {
  Split(count, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) Mode1Sector(out + i * kCdSectorBytes, blocks[i], first + uint32_t(i));
  });
}

void Mode1Maker::Make(uint8_t* out, const uint8_t* data, size_t count, uint32_t first) {
  Split(count, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++)
      Mode1Sector(out + i * kCdSectorBytes, data + i * 2048, first + uint32_t(i));
  });
}
