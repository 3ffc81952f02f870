/*
 * Turns bytes into an LZ payload that mixes 4-bit tokens, single bits and whole bytes in one
 * buffer. EncodeLzPayload searches for repeats and hands literal runs and matches to LzWriter,
 * which picks the token form by length and distance. Distances count items, not bytes: a literal
 * byte is one item and a whole match is one item. EncodeLzChunk adds the header and falls back to
 * stored data.
 */
#include "lz_encoder.h"

#include <cstring>
#include <unordered_map>

void LzWriter::Token(int code) {
  // The word is opened only when a ninth token needs it, so bytes written in between lie before
  // it. Tokens fill it from the low nibble: the fourth has shift 12, the high half of byte 1.
  if (tokensUsed_ == 8) {
    tokenAt_ = out_.size();
    out_.resize(out_.size() + 4, 0);
    tokensUsed_ = 0;
  }
  int shift = 4 * tokensUsed_++;
  out_[tokenAt_ + shift / 8] |= uint8_t(code << (shift % 8));
  codeUses[code]++;
}

void LzWriter::Bits(uint32_t value, int n) {
  for (int i = 0; i < n; i++) {
    if (bitsUsed_ == 32) {
      bitAt_ = out_.size();
      out_.resize(out_.size() + 4, 0);
      bitsUsed_ = 0;
    }
    out_[bitAt_ + bitsUsed_ / 8] |= uint8_t(((value >> i) & 1) << (bitsUsed_ % 8));
    bitsUsed_++;
  }
}

void LzWriter::Literals(const uint8_t* bytes, int n) {
  // Bits sends the low bit first, so the table holds n - 5 with its two bits reversed: 6 gives 01,
  // stored as 2.
  static const int code13[9] = {0, 0, 0, 0, 0, 0, 2, 1, 3};  // 5 -> 0, 6 -> 2, 7 -> 1, 8 -> 3
  if (n == 1) {
    Token(10);
  } else if (n == 2) {
    Token(11);
  } else if (n <= 4) {
    Token(12);
    Bits(uint32_t(n - 3), 1);
  } else if (n <= 8) {
    Token(13);
    Bits(uint32_t(code13[n]), 2);
  } else if (n <= 24) {
    Token(14);
    Token(n - 9);
  } else {
    Token(15);
    Bits(1, 1);
    Bits(0, 1);
    Byte(uint8_t(n - 25));
  }
  out_.insert(out_.end(), bytes, bytes + n);
}

void LzWriter::Offset(int d, bool isLong) {
  if (!isLong) {
    Byte(uint8_t(d));
    shortOffsets++;
    return;
  }
  longOffsets++;
  // A long distance below 4096 has a top nibble of 1 to 15, which leaves token 0 free to announce
  // the upper range. Distance 5000 (0x1388) becomes tokens 0 and 3, then byte 0x88.
  if (d < 4096) {
    Token(d >> 8);
  } else {
    longOffsetsPast4096++;
    Token(0);
    Token((d - 4096) >> 8);
  }
  Byte(uint8_t(d & 0xFF));
}

bool LzWriter::Match(int d, int n) {
  static const int code9[4] = {0, 2, 1, 3};  // 9 -> 0, 10 -> 2, 11 -> 1, 12 -> 3
  bool isLong = d >= 256;
  if (d < 0 || d >= 8192 || n < 3 || n > 283) return false;
  // After code 4 a length-3 match puts d >> 8, which is 2 to 15 for distances 512 to 4095; the
  // values 0 and 1 are therefore free to mean lengths 3 and 4 at distance 0.
  if (n <= 5 && d == 0 && n <= 4 && useCode4ForNearest) {
    Token(4);
    Token(n - 3);
  } else if (n <= 5 && !isLong) {
    Token(n - 3);
    Offset(d, false);
  } else if (n == 3) {
    if (d < 512) {
      Token(3);
      Byte(uint8_t(d - 256));
    } else if (d < 4096) {
      Token(4);
      Token(d >> 8);
      Byte(uint8_t(d & 0xFF));
    } else {
      return false;
    }
  } else if (n <= 5) {
    Token(n + 1);  // 5 or 6
    Offset(d, true);
  } else if (n == 6) {
    Token(7);
    Bits(isLong, 1);
    Offset(d, isLong);
  } else if (n <= 8) {
    Token(8);
    Bits(uint32_t(isLong) << 1 | uint32_t(n - 7), 2);
    Offset(d, isLong);
  } else if (n <= 12) {
    Token(9);
    Bits(uint32_t(isLong) << 2 | uint32_t(code9[n - 9]), 3);
    Offset(d, isLong);
  } else if (n <= 28) {
    Token(15);
    Bits(0, 1);
    Token(n - 13);
    Bits(isLong, 1);
    Offset(d, isLong);
  } else {
    Token(15);
    Bits(1, 1);
    Bits(1, 1);
    // Length 283 gives 254, the highest value a match may use, because 255 here is the terminator.
    Byte(uint8_t(n - 29));
    Bits(isLong, 1);
    Offset(d, isLong);
  }
  return true;
}

void LzWriter::Terminator() {
  Token(15);
  Bits(1, 1);
  Bits(1, 1);
  Byte(255);
}

// ---- greedy parse: matches may only start at earlier items' first bytes

Bytes EncodeLzPayload(const uint8_t* data, size_t size, bool terminator, LzWriter* stats) {
  LzWriter local;
  // A writer passed as stats is not reset, so its earlier output would also be part of the
  // returned payload.
  LzWriter& w = stats ? *stats : local;
  std::vector<size_t> itemStarts;
  std::unordered_map<uint32_t, std::vector<int>> byPrefix;  // 3-byte prefix -> items
  size_t pendingFrom = 0, pos = 0;
  auto flushLiterals = [&](size_t upTo) {
    while (pendingFrom < upTo) {
      int n = int(upTo - pendingFrom < 280 ? upTo - pendingFrom : 280);
      w.Literals(data + pendingFrom, n);
      pendingFrom += size_t(n);
    }
  };
  auto addItem = [&](size_t start) {
    itemStarts.push_back(start);
    if (start + 3 <= size)
      byPrefix[uint32_t(data[start]) | data[start + 1] << 8 | data[start + 2] << 16].push_back(
          int(itemStarts.size() - 1));
  };
  while (pos < size) {
    int bestLen = 0, bestItem = -1;
    if (pos + 3 <= size) {
      auto it = byPrefix.find(uint32_t(data[pos]) | data[pos + 1] << 8 | data[pos + 2] << 16);
      if (it != byPrefix.end()) {
        // Pending literals are already items: they are decoded before the match.
        int newest = int(itemStarts.size()) - 1;
        const std::vector<int>& c = it->second;
        for (int k = int(c.size()) - 1, tries = 0; k >= 0 && tries < 48; k--, tries++) {
          // Candidates run from newest to oldest, so the distance only grows and the loop can stop
          // at the limit. On equal lengths the nearer item wins.
          int d = newest - c[k];
          if (d >= 8192) break;
          size_t s = itemStarts[size_t(c[k])];
          // The comparison may run past pos into the match itself: eight equal bytes become one
          // literal and a match of 7 at distance 0.
          int len = 0, maxLen = int(size - pos < 283 ? size - pos : 283);
          while (len < maxLen && data[s + len] == data[pos + len]) len++;
          // Match refuses this pair and its result is not checked below, so taking it would drop
          // three bytes from the payload.
          if (len == 3 && d >= 4096) continue;
          if (len > bestLen) {
            bestLen = len;
            bestItem = c[k];
          }
        }
      }
    }
    if (bestLen >= 3) {
      // Must come before the match, whose distance already counts the pending literals as items.
      flushLiterals(pos);
      w.Match(int(itemStarts.size()) - 1 - bestItem, bestLen);
      addItem(pos);
      pos += size_t(bestLen);
      pendingFrom = pos;
    } else {
      addItem(pos);  // a literal is an item the moment it is decoded
      pos++;
    }
  }
  flushLiterals(size);
  if (terminator) w.Terminator();
  return w.payload();
}

Bytes EncodeLzChunk(const uint8_t* data, size_t size, int blockSize, bool forceStored) {
  Bytes chunk(2);
  Bytes payload = forceStored ? Bytes() : EncodeLzPayload(data, size);
  uint32_t h;
  if (!forceStored && payload.size() <= 0x7FFF && payload.size() < size) {
    h = 0x8000 | uint32_t(payload.size());
    chunk.insert(chunk.end(), payload.begin(), payload.end());
  } else {
    // Bit 15 marks a coded chunk, so a stored size has 15 bits. Sixteen blocks of 2048 bytes make
    // 0x8000, which would set that bit; a full chunk is written as 0x7FFF instead.
    h = size == size_t(16 * blockSize) ? 0x7FFF : uint32_t(size);
    chunk.insert(chunk.end(), data, data + size);
  }
  chunk[0] = uint8_t(h);
  chunk[1] = uint8_t(h >> 8);
  return chunk;
}
