// Byte copies of the two decoders. CopyForward is the LZ77 copy: n bytes
// from `from` to `to` (from <= to), one at a time in effect, so a source that
// overlaps the bytes being written repeats them. Neither writes past to + n:
// later copies may still read the bytes beyond. CopyForwardWide is the same
// copy in whole words for where nothing after to + n matters yet: it may
// write up to kWideSlack - 1 bytes past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Non-overlapping copy; short ones stay inline, where a call would cost more
// than the bytes.
inline void CopyShort(uint8_t* to, const uint8_t* from, size_t n) {
  if (n > 16) {
    memcpy(to, from, n);
  } else if (n >= 8) {
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + n - 8, &tail, 8);
  } else {
    for (size_t k = 0; k < n; k++) to[k] = from[k];
  }
}

inline void CopyForward(uint8_t* to, const uint8_t* from, size_t n) {
  size_t distance = size_t(to - from);
  if (distance >= n) {
    CopyShort(to, from, n);
  } else if (distance == 1) {
    memset(to, *from, n);
  } else if (distance >= 8) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8) memcpy(to + k, from + k, 8);  // each word was written before it is read
    for (; k < n; k++) to[k] = from[k];
  } else {
    for (size_t k = 0; k < n; k++) to[k] = from[k];
  }
}

constexpr size_t kWideSlack = 16;

inline void CopyForwardWide(uint8_t* to, const uint8_t* from, size_t n) {
  const size_t distance = size_t(to - from);
  uint8_t* const end = to + n;
  if (distance >= 16) {  // each word is read after the bytes it holds were written
    do {
      memcpy(to, from, 16);
      to += 16;
      from += 16;
    } while (to < end);
  } else if (distance >= 8) {
    do {
      memcpy(to, from, 8);
      to += 8;
      from += 8;
    } while (to < end);
  } else if (distance == 1) {
    uint64_t v = 0x0101010101010101ull * *from;
    do {
      memcpy(to, &v, 8);
      to += 8;
    } while (to < end);
  } else {
    while (to < end) *to++ = *from++;
  }
}
