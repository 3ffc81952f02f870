// LZ ("Compress") chunk encoder.
//
// The decoder (lz_decoder.cpp) takes three streams from one payload at the
// moment it needs them: 32-bit words of eight 4-bit token codes, 32-bit words
// of single bits, and plain bytes. The encoder therefore reserves a token or
// bit word in the output exactly when the decoder will fetch it (when the
// previous word is used up) and fills it as codes and bits follow.
//
// A match names an earlier item (a literal byte or a whole match) by its
// distance in items from the newest one and copies from that item's first
// byte, so only item starts can be referred to: the match finder's hash
// chains hold items, not byte positions. A greedy parse with short chains
// keeps this the fast coding.
#include "lz_encoder.h"

#include <cstring>

#include "byte_io.h"
#include "match_length.h"

namespace {

constexpr int kHashBits = 14;
constexpr int kMaxChain = 16;     // candidates tried per position
constexpr int kNiceLength = 128;  // a match this long ends the search
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 283;         // 29 + 254 (code 15, byte 255 is the terminator)
constexpr int kMaxLiterals = 280;      // 25 + 255
constexpr int kMaxDistance = 8191;     // long offsets reach 4096 + 15 * 256 + 255
constexpr int kShortLengthFar = 4096;  // a match of 3 reaches only items below this distance

// ============================================================ output streams

class LzSink {
 public:
  explicit LzSink(uint8_t* out) : out_(out) {}

  void Token(uint32_t code) {
    if (tokensUsed_ == 8) {
      tokenAt_ = Reserve();
      tokenWord_ = 0;
      tokensUsed_ = 0;
    }
    tokenWord_ |= code << (4 * tokensUsed_++);
    PutU32LE(tokenWord_, out_ + tokenAt_);
  }

  // Least significant bit first; a value that does not fit the open word
  // continues in the next one, as the decoder's Bits(n) joins them.
  void Bits(uint32_t value, int n) {
    if (bitsUsed_ == 32) OpenBitWord();
    int room = 32 - bitsUsed_;
    if (n <= room) {
      bitWord_ |= value << bitsUsed_;
      bitsUsed_ += n;
      PutU32LE(bitWord_, out_ + bitAt_);
      return;
    }
    bitWord_ |= (value & ((1u << room) - 1)) << bitsUsed_;
    PutU32LE(bitWord_, out_ + bitAt_);
    OpenBitWord();
    bitWord_ = value >> room;
    bitsUsed_ = n - room;
    PutU32LE(bitWord_, out_ + bitAt_);
  }

  void Byte(uint32_t b) { out_[pos_++] = uint8_t(b); }
  void Copy(const uint8_t* bytes, size_t n) {
    memcpy(out_ + pos_, bytes, n);
    pos_ += n;
  }
  size_t size() const { return pos_; }

 private:
  size_t Reserve() {
    PutU32LE(0, out_ + pos_);
    pos_ += 4;
    return pos_ - 4;
  }
  void OpenBitWord() {
    bitAt_ = Reserve();
    bitWord_ = 0;
    bitsUsed_ = 0;
  }

  uint8_t* out_;
  size_t pos_ = 0;
  size_t tokenAt_ = 0, bitAt_ = 0;
  uint32_t tokenWord_ = 0, bitWord_ = 0;
  int tokensUsed_ = 8;  // 8: no word open
  int bitsUsed_ = 32;   // 32: no word open
};

// ============================================================ token forms

void Literals(LzSink* w, const uint8_t* bytes, int n) {
  static const uint8_t kCode13[9] = {0, 0, 0, 0, 0, 0, 2, 1, 3};  // 5, 6, 7, 8 -> 0, 2, 1, 3
  if (n == 1) {
    w->Token(10);
  } else if (n == 2) {
    w->Token(11);
  } else if (n <= 4) {
    w->Token(12);
    w->Bits(uint32_t(n - 3), 1);
  } else if (n <= 8) {
    w->Token(13);
    w->Bits(kCode13[n], 2);
  } else if (n <= 24) {
    w->Token(14);
    w->Token(uint32_t(n - 9));
  } else {
    w->Token(15);
    w->Bits(1, 1);
    w->Bits(0, 1);
    w->Byte(uint32_t(n - 25));
  }
  w->Copy(bytes, size_t(n));
}

// A short offset is one byte (0..255); a long one a token code and a byte
// (256..4095), or a zero code, a code and a byte (4096..8191).
void Offset(LzSink* w, int d) {
  if (d < 256) {
    w->Byte(uint32_t(d));
    return;
  }
  if (d < 4096) {
    w->Token(uint32_t(d >> 8));
  } else {
    w->Token(0);
    w->Token(uint32_t((d - 4096) >> 8));
  }
  w->Byte(uint32_t(d & 0xFF));
}

// Match of n bytes (3..283) from the item d back; the caller keeps d below
// 4096 for n = 3.
void Match(LzSink* w, int d, int n) {
  static const uint8_t kCode9[4] = {0, 2, 1, 3};  // 9, 10, 11, 12 -> 0, 2, 1, 3
  const uint32_t isLong = d >= 256;
  if (n <= 5 && !isLong) {
    w->Token(uint32_t(n - 3));
    w->Byte(uint32_t(d));
  } else if (n == 3) {
    if (d < 512) {
      w->Token(3);
      w->Byte(uint32_t(d - 256));
    } else {
      w->Token(4);
      w->Token(uint32_t(d >> 8));  // 2..15: 0 and 1 are code 4's own nearest-item forms
      w->Byte(uint32_t(d & 0xFF));
    }
  } else if (n <= 5) {
    w->Token(uint32_t(n + 1));
    Offset(w, d);
  } else if (n == 6) {
    w->Token(7);
    w->Bits(isLong, 1);
    Offset(w, d);
  } else if (n <= 8) {
    w->Token(8);
    w->Bits(isLong << 1 | uint32_t(n - 7), 2);
    Offset(w, d);
  } else if (n <= 12) {
    w->Token(9);
    w->Bits(isLong << 2 | kCode9[n - 9], 3);
    Offset(w, d);
  } else if (n <= 28) {
    w->Token(15);
    w->Bits(0, 1);
    w->Token(uint32_t(n - 13));
    w->Bits(isLong, 1);
    Offset(w, d);
  } else {
    w->Token(15);
    w->Bits(1, 1);
    w->Bits(1, 1);
    w->Byte(uint32_t(n - 29));
    w->Bits(isLong, 1);
    Offset(w, d);
  }
}

void Terminator(LzSink* w) {
  w->Token(15);
  w->Bits(1, 1);
  w->Bits(1, 1);
  w->Byte(255);
}

// ============================================================ match finder

uint32_t Hash3(const uint8_t* p) {
  return HashThreeBytes(p, kHashBits);
}

}  // namespace

size_t EncodeLzChunkPayload(LzCoder* e, const uint8_t* data, size_t size, uint8_t* out, size_t limit) {
  e->head.assign(size_t(1) << kHashBits, -1);
  if (e->chain.size() < size + 1) e->chain.resize(size + 1);
  if (e->itemStarts.size() < size + 1) e->itemStarts.resize(size + 1);
  int32_t* head = e->head.data();
  int32_t* chain = e->chain.data();
  int32_t* starts = e->itemStarts.data();
  LzSink w(out);
  int items = 0;
  size_t pos = 0, literalsFrom = 0;

  auto addItem = [&](size_t start) {
    starts[items] = int32_t(start);
    if (start + kMinMatch <= size) {
      uint32_t h = Hash3(data + start);
      chain[items] = head[h];
      head[h] = items;
    }
    items++;
  };
  auto flushLiterals = [&](size_t upTo) {
    while (literalsFrom < upTo) {
      int n = int(upTo - literalsFrom < size_t(kMaxLiterals) ? upTo - literalsFrom : size_t(kMaxLiterals));
      Literals(&w, data + literalsFrom, n);
      literalsFrom += size_t(n);
    }
  };

  while (pos < size) {
    int bestLength = 0, bestItem = -1;
    if (pos + kMinMatch <= size) {
      const int newest = items - 1;  // pending literals are decoded before the match
      const int limitLength = int(size - pos < size_t(kMaxMatch) ? size - pos : size_t(kMaxMatch));
      int tries = 0;
      for (int c = head[Hash3(data + pos)]; c >= 0 && tries < kMaxChain; c = chain[c], tries++) {
        int d = newest - c;
        if (d > kMaxDistance) break;
        const uint8_t* from = data + starts[c];
        if (bestLength > 0 && from[bestLength] != data[pos + size_t(bestLength)]) continue;
        int length = MatchLength(from, data + pos, limitLength);
        if (length == kMinMatch && d >= kShortLengthFar) continue;
        if (length > bestLength) {
          bestLength = length;
          bestItem = c;
          if (length >= kNiceLength || length == limitLength) break;
        }
      }
    }
    if (bestLength >= kMinMatch) {
      flushLiterals(pos);
      Match(&w, items - 1 - bestItem, bestLength);
      addItem(pos);
      pos += size_t(bestLength);
      literalsFrom = pos;
      if (w.size() > limit) return 0;
    } else {
      addItem(pos);  // a literal is an item the moment it is decoded
      pos++;
      if (pos - literalsFrom == size_t(kMaxLiterals)) {
        flushLiterals(pos);
        if (w.size() > limit) return 0;
      }
    }
  }
  flushLiterals(size);
  Terminator(&w);
  return w.size() > limit ? 0 : w.size();
}
