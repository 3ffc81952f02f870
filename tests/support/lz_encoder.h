// Test-only encoder of the LZ ("Compress") chunk coding. Besides the
// program's own (image/lz_encoder.*) the decoder tests need one that can
// write the forms that encoder never chooses: code 4's nearest-item forms,
// payloads without a terminator, token codes one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "test_files.h"

// Writes the three interleaved streams of one payload: token words and bit
// words are reserved in the payload at the moment the decoder will fetch them.
class LzWriter {
 public:
  void Literals(const uint8_t* bytes, int n);  // 1..280
  // Match of n bytes (3..283) from the item d back (0..8191). Returns false
  // when no token code carries that pair (length 3 from 4096 on).
  bool Match(int d, int n);
  void Terminator();
  void Token(int code);
  void Bits(uint32_t value, int n);
  void Byte(uint8_t b) { out_.push_back(b); }
  const Bytes& payload() const { return out_; }
  // How often each token code was written, and how many offsets of each form.
  int codeUses[16] = {};
  int shortOffsets = 0, longOffsets = 0, longOffsetsPast4096 = 0;
  // Prefer code 4's own forms for Match(0, 3) and Match(0, 4).
  bool useCode4ForNearest = false;

 private:
  void Offset(int d, bool isLong);
  Bytes out_;
  size_t tokenAt_ = 0;
  int tokensUsed_ = 8;  // 8: no word open
  size_t bitAt_ = 0;
  int bitsUsed_ = 32;  // 32: no word open
};

// Greedy parse of data into literals and item-distance matches. Result: the
// payload (ending with the terminator when asked).
Bytes EncodeLzPayload(const uint8_t* data, size_t size, bool terminator = true, LzWriter* stats = nullptr);

// One chunk: u16 header and payload, or a stored chunk when coding does not
// pay (or when forced).
Bytes EncodeLzChunk(const uint8_t* data, size_t size, int blockSize, bool forceStored = false);
