// Test-only encoder of the High Compress chunk coding (the deflate variant
// with a 4-bit block header and 64 distance codes). It mirrors the decoder's
// window, so a chunk may refer to bytes that earlier compressed chunks of the
// same track left there. The program's own encoder is
// image/high_compress_encoder.*; this one stays for the forms tests write on
// purpose (block header 7, chosen bits) and for the fixtures made with it.
#pragma once

#include <cstdint>
#include <vector>

#include "test_files.h"

class HighCompressEncoder {
 public:
  HighCompressEncoder() { StartTrack(); }
  // Forgets the window: the next chunk refers only to its own bytes.
  void StartTrack();
  // One chunk: u16 header and payload, or stored when coding does not pay.
  // header is the 4-bit block header (3 or 7).
  Bytes EncodeChunk(const uint8_t* data, size_t size, int blockSize, int header = 3,
                    bool forceStored = false);
  // The bare payload of one block (the window is updated as the decoder will).
  Bytes EncodeBlock(const uint8_t* data, size_t size, int header = 3);
  int longestDistance = 0;  // largest distance used so far, for tests

 private:
  uint8_t window_[32768];
  bool known_[32768];  // window bytes this track's chunks wrote
};

// Building blocks, exposed for tests of the bit-level edge cases.
class BitWriter {
 public:
  void Put(uint32_t value, int n);       // least significant bit first
  void PutCode(uint32_t code, int len);  // a Huffman code, most significant bit first
  Bytes Finish();                        // pads to whole 16-bit words with zero bits
 private:
  Bytes out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Length-limited Huffman code lengths for the given frequencies.
void HuffmanLengths(const std::vector<uint32_t>& freq, int maxBits, std::vector<uint8_t>* lengths);
// Canonical codes for lengths (RFC 1951 3.2.2).
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths);
// Distance code and extra-bit count/value of a distance (1..32768).
int DistanceCode(int distance, int* extraBits, int* extraValue);
