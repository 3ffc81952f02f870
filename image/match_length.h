// Shared by the two encoders' match finders: the hash of the three bytes a
// match must begin with, and how far two places agree.
#pragma once

#include <cstdint>
#include <cstring>

// Hash of p[0..2] in `bits` bits (multiplicative: the high bits mix all three).
inline uint32_t HashThreeBytes(const uint8_t* p, int bits) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - bits);
}

// Bytes, up to limit, in which a and b agree; eight at a time.
inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + __builtin_ctzll(x ^ y) / 8;
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}
