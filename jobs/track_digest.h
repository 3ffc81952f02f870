// The figures preservation databases list for a file: its size, CRC32, MD5
// and SHA-1, computed in one pass over the bytes.
#pragma once

#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  ~TrackDigest();
  TrackDigest(const TrackDigest&) = delete;
  TrackDigest& operator=(const TrackDigest&) = delete;
  void Update(const uint8_t* bytes, size_t size);
  FileDigest Finish();

 private:
  struct Block {
    std::vector<uint8_t> bytes;
    size_t used = 0;
  };
  void HandOver();  // the block being filled goes to the MD5 thread
  void HashBlocks();

  int64_t size_ = 0;
  unsigned long crc_;
  sha1_ctx sha1_;
  md5_ctx md5_;

  std::vector<Block> ring_;
  size_t filling_ = 0;  // the block Update fills
  size_t queued_ = 0;   // blocks handed over and not yet hashed
  bool finished_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread md5Thread_;
};
