// The figures preservation databases list for a file: its size, CRC32, MD5
// and SHA-1, computed in one pass over the bytes.
#pragma once

#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "block_pipeline.h"

struct FileDigest {
  int64_t size = 0;
  std::string crc32;  // 8 hex digits, lower case
  std::string md5;    // 32
  std::string sha1;   // 40
};

// MD5 is the slowest of the three: it runs on a thread of its own over
// copies of the bytes, while the caller's thread computes the others and
// goes on reading.
class TrackDigest {
 public:
  TrackDigest();
  void Update(const uint8_t* bytes, size_t size);
  FileDigest Finish();

 private:
  int64_t size_ = 0;
  uint32_t crc_;
  sha1_ctx sha1_;
  md5_ctx md5_;
  BlockPipeline md5Feed_;  // last: its thread stops before md5_ goes
};
