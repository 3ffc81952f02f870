// The bit-level tools shared by the map of a compressed hunks file and its
// "huff" hunk codec: a reader of bits, most significant first, and the
// canonical Huffman decoder whose code lengths the file carries in one of two
// coded forms. Also the CRC-16 each hunk and the map carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include "crc16.h"

namespace chdread {

// Bits of a byte buffer, most significant bit first. Reading past the end
// gives zero bits and sets `overrun`, which the caller checks once at the end
// (a coded stream may end within its last byte, so peeking past it is normal).
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next `bits` (0..32) bits without taking them.
  uint32_t Peek(int bits);
  void Skip(int bits);
  uint32_t Read(int bits) {
    uint32_t v = Peek(bits);
    Skip(bits);
    return v;
  }
  bool overrun() const { return consumed_ > uint64_t(size_) * 8; }
  size_t BytesUsed() const { return size_t((consumed_ + 7) / 8); }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t consumed_ = 0;  // bits taken so far
};

// A canonical Huffman code of up to `symbols` symbols, no code longer than
// `maxBits` (at most 16). Codes are numbered with the longest first, as the
// format's writer assigns them. A bit pattern no code covers decodes as
// kBadSymbol.
class HuffmanDecoder {
 public:
  static constexpr uint32_t kBadSymbol = 0xFFFFFFFF;
  HuffmanDecoder(int symbols, int maxBits);

  // The lengths as 4-bit (5-bit from 16 bits on, 3-bit below 8) numbers,
  // where a 1 escapes: 1 1 is a length of 1, 1 L n is L repeated n + 3 times.
  bool ImportRle(BitReader* bits);
  // The lengths coded by a small Huffman code of their own, runs shortened
  // (the form of the "huff" codec's table).
  bool ImportHuffman(BitReader* bits);
  // Sets the lengths directly; false when they do not form a code.
  bool SetLengths(const std::vector<uint8_t>& lengths);

  uint32_t Decode(BitReader* bits) const {
    uint16_t entry = table_[bits->Peek(maxBits_)];
    if (entry == kNoEntry) return kBadSymbol;
    bits->Skip(entry & 0x1F);
    return entry >> 5;
  }

 private:
  static constexpr uint16_t kNoEntry = 0xFFFF;
  bool Build();

  int symbols_;
  int maxBits_;
  std::vector<uint8_t> lengths_;  // code length of each symbol, 0 when unused
  std::vector<uint16_t> table_;   // per maxBits-bit pattern: symbol << 5 | length
};

}  // namespace chdread
