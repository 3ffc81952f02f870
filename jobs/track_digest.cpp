#include "track_digest.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kBlockBytes = size_t(256) << 10;  // four in flight: 1 MiB of a run's memory
constexpr size_t kBlocks = 4;

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; i++) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

TrackDigest::TrackDigest() : crc_(crc32_z(0, nullptr, 0)), ring_(kBlocks) {
  sha1_init(&sha1_);
  md5_init(&md5_);
  for (Block& b : ring_) b.bytes.resize(kBlockBytes);
  md5Thread_ = std::thread([this] { HashBlocks(); });
}

TrackDigest::~TrackDigest() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
  if (md5Thread_.joinable()) md5Thread_.join();
}

// Blocks are hashed in ring order: the one `queued_` places behind the
// block being filled comes first.
void TrackDigest::HashBlocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || finished_; });
    if (queued_ == 0) return;
    Block& b = ring_[(filling_ + kBlocks - queued_) % kBlocks];
    lock.unlock();
    md5_update(&md5_, b.used, b.bytes.data());
    b.used = 0;
    lock.lock();
    queued_--;
    changed_.notify_all();
  }
}

void TrackDigest::HandOver() {
  std::unique_lock<std::mutex> lock(mutex_);
  queued_++;
  filling_ = (filling_ + 1) % kBlocks;
  changed_.notify_all();
  changed_.wait(lock, [this] { return queued_ < kBlocks; });  // the next block to fill is free
}

void TrackDigest::Update(const uint8_t* bytes, size_t size) {
  size_ += int64_t(size);
  crc_ = crc32_z(crc_, bytes, size);
  sha1_update(&sha1_, size, bytes);
  while (size > 0) {
    Block& b = ring_[filling_];
    size_t piece = std::min(size, kBlockBytes - b.used);
    memcpy(b.bytes.data() + b.used, bytes, piece);
    b.used += piece;
    bytes += piece;
    size -= piece;
    if (b.used == kBlockBytes) HandOver();
  }
}

FileDigest TrackDigest::Finish() {
  if (ring_[filling_].used > 0) HandOver();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_ == 0; });
    finished_ = true;
  }
  changed_.notify_all();
  md5Thread_.join();
  uint8_t md5[MD5_DIGEST_SIZE], sha1[SHA1_DIGEST_SIZE];
  md5_digest(&md5_, sizeof md5, md5);
  sha1_digest(&sha1_, sizeof sha1, sha1);
  char crc[9];
  snprintf(crc, sizeof crc, "%08lx", crc_ & 0xFFFFFFFFul);
  return {size_, crc, Hex(md5, sizeof md5), Hex(sha1, sizeof sha1)};
}
