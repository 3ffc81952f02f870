// Bytes handed, in blocks and in order, to a consumer on a thread of its
// own, while the caller's thread goes on producing: hashing or writing
// overlaps with reading and decoding. A producer that makes its bytes in
// the block being filled (Room) hands them over without a copy: the
// consumer takes the block itself and gives it back once consumed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BlockPipeline {
 public:
  // `consume` gets each full block (the last one may be short); false stops
  // the pipeline: later blocks are dropped.
  using Consumer = std::function<bool(const uint8_t* bytes, size_t size)>;
  BlockPipeline(size_t blockBytes, size_t blocks, Consumer consume);
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // The free part of the block being filled (`*size` bytes, never none).
  // Valid until the next Put or Finish.
  uint8_t* Room(size_t* size);
  // False once the consumer has refused a block. Bytes already at Room's
  // address are taken where they lie.
  bool Put(const uint8_t* bytes, size_t size);
  // Hands over the last part block and waits until all are consumed.
  // True when the consumer took every one.
  bool Finish();

 private:
  struct Block {
    std::vector<uint8_t> bytes;
    size_t used = 0;
  };
  void HandOver();
  void Consume();

  Consumer consume_;
  std::vector<Block> ring_;
  size_t filling_ = 0;  // the block Put fills
  size_t queued_ = 0;   // blocks handed over, not yet consumed; the oldest is queued_ behind filling_
  bool refused_ = false;
  bool ending_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
};
