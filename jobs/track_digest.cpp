/*
 * Takes a file piece by piece through Update and gives its size and three hashes as lower-case hex
 * from Finish, which closes the digest.
 */
#include "track_digest.h"

#include <libdeflate.h>

#include <cstdio>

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

TrackDigest::TrackDigest()
    : crc_(0), md5Feed_(kBlockBytes, kBlocks, [this](const uint8_t* bytes, size_t size) {
        md5_update(&md5_, size, bytes);
        return true;
      }) {
  sha1_init(&sha1_);
  md5_init(&md5_);
}

void TrackDigest::Update(const uint8_t* bytes, size_t size) {
  size_ += int64_t(size);
  crc_ = libdeflate_crc32(uint32_t(crc_), bytes, size);
  sha1_update(&sha1_, size, bytes);
  md5Feed_.Put(bytes, size);
}

FileDigest TrackDigest::Finish() {
  // Must come before md5_digest: md5_update runs on the pipeline's thread, so until the feed has
  // ended md5_ may still lack the last blocks.
  md5Feed_.Finish();
  uint8_t md5[MD5_DIGEST_SIZE], sha1[SHA1_DIGEST_SIZE];
  md5_digest(&md5_, sizeof md5, md5);
  sha1_digest(&sha1_, sizeof sha1, sha1);
  // Eight digits and the terminator; leading zeros are kept, so 0x1a2b gives 00001a2b.
  char crc[9];
  snprintf(crc, sizeof crc, "%08x", unsigned(crc_));
  return {size_, crc, Hex(md5, sizeof md5), Hex(sha1, sizeof sha1)};
}
