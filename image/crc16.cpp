/*
 * Computes the checksum a byte at a time from a table built on the first call.
 */
#include "crc16.h"

uint16_t Crc16(const uint8_t* data, size_t size) {
  static const auto table = [] {
    struct {
      uint16_t v[256];
    } t{};
    for (int i = 0; i < 256; i++) {
      uint16_t r = uint16_t(i << 8);
      for (int b = 0; b < 8; b++) r = uint16_t((r << 1) ^ ((r & 0x8000) ? 0x1021 : 0));
      t.v[i] = r;
    }
    return t;
  }();
  uint16_t crc = 0xFFFF;
  // The cast drops bits above 16, keeping the next index below 256.
  for (size_t i = 0; i < size; i++) crc = uint16_t((crc << 8) ^ table.v[(crc >> 8) ^ data[i]]);
  return crc;
}
