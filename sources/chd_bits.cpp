// Bits, Huffman codes and CRC-16 of compressed hunks files (see chd_bits.h).
//
// Format notes. A code is given by its lengths alone. Per length, from the
// longest down, the codes of that length follow one another in symbol order
// starting at the value the longer lengths left, halved at each step down; a
// set of lengths for which that halving leaves a remainder is no code.
#include "chd_bits.h"

#include <algorithm>

namespace chdread {

uint32_t BitReader::Peek(int bits) {
  if (bits == 0) return 0;
  uint64_t at = consumed_;
  uint64_t window = 0;  // 40 bits from the byte holding bit `at`
  size_t byte = size_t(at / 8);
  for (int i = 0; i < 5; i++) {
    window <<= 8;
    if (byte + i < size_) window |= data_[byte + i];
  }
  int shift = 40 - int(at % 8) - bits;
  return uint32_t(window >> shift) & uint32_t((uint64_t(1) << bits) - 1);
}

void BitReader::Skip(int bits) {
  consumed_ += uint64_t(bits);
}

HuffmanDecoder::HuffmanDecoder(int symbols, int maxBits)
    : symbols_(symbols), maxBits_(maxBits), lengths_(size_t(symbols), 0), table_(size_t(1) << maxBits) {}

bool HuffmanDecoder::ImportRle(BitReader* bits) {
  const int width = maxBits_ >= 16 ? 5 : maxBits_ >= 8 ? 4 : 3;
  int at = 0;
  while (at < symbols_) {
    int length = int(bits->Read(width));
    int repeat = 1;
    if (length == 1) {
      length = int(bits->Read(width));
      if (length != 1) repeat = int(bits->Read(width)) + 3;
    }
    if (at + repeat > symbols_) return false;
    for (; repeat > 0; repeat--) lengths_[size_t(at++)] = uint8_t(length);
  }
  return !bits->overrun() && Build();
}

bool HuffmanDecoder::ImportHuffman(BitReader* bits) {
  // The small code: 24 symbols (0 a run, 1 + L a length L), up to 6 bits.
  HuffmanDecoder small(24, 6);
  std::vector<uint8_t> smallLengths(24, 0);
  smallLengths[0] = uint8_t(bits->Read(3));
  const int start = int(bits->Read(3)) + 1;
  int last = 0;
  for (int i = 1; i < 24; i++) {
    if (i < start || last == 7) continue;  // a 7 ends the list
    last = int(bits->Read(3));
    smallLengths[size_t(i)] = uint8_t(last == 7 ? 0 : last);
  }
  if (!small.SetLengths(smallLengths)) return false;

  int runBits = 0;  // width of a long run's extra count
  for (uint32_t v = uint32_t(symbols_ - 9); v != 0; v >>= 1) runBits++;
  int at = 0;
  uint8_t previous = 0;
  while (at < symbols_) {
    uint32_t value = small.Decode(bits);
    if (value == kBadSymbol || bits->overrun()) return false;
    if (value != 0) {
      previous = uint8_t(value - 1);
      lengths_[size_t(at++)] = previous;
      continue;
    }
    int count = int(bits->Read(3)) + 2;
    if (count == 7 + 2) count += int(bits->Read(runBits));
    for (; count > 0 && at < symbols_; count--) lengths_[size_t(at++)] = previous;
  }
  return !bits->overrun() && Build();
}

bool HuffmanDecoder::SetLengths(const std::vector<uint8_t>& lengths) {
  if (int(lengths.size()) != symbols_) return false;
  lengths_ = lengths;
  return Build();
}

bool HuffmanDecoder::Build() {
  uint32_t start[33] = {};
  for (uint8_t length : lengths_) {
    if (length > maxBits_) return false;
    start[length]++;
  }
  start[0] = 0;
  uint32_t next = 0;
  for (int length = 32; length > 0; length--) {
    uint32_t total = next + start[length];
    if (length != 1 && (total & 1)) return false;  // no code has these lengths
    start[length] = next;
    next = total >> 1;
  }
  std::fill(table_.begin(), table_.end(), kNoEntry);
  for (int s = 0; s < symbols_; s++) {
    int length = lengths_[size_t(s)];
    if (length == 0) continue;
    uint32_t code = start[length]++;
    int shift = maxBits_ - length;
    if ((code >> length) != 0) return false;  // past the code space
    uint32_t first = code << shift;
    for (uint32_t i = 0; i < (uint32_t(1) << shift); i++) table_[first + i] = uint16_t(s << 5 | length);
  }
  return true;
}

}  // namespace chdread
