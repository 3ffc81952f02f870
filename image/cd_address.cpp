// Block address <-> MSF and BCD conversions (see cd_address.h).
#include "cd_address.h"

uint32_t MsfFromBlock(uint32_t block) {
  uint32_t m = block + kLeadInFrames;
  uint32_t frame = m % kFramesPerSecond;
  uint32_t second = (m / kFramesPerSecond) % 60;
  uint32_t minute = (m / kFramesPerMinute) & 0xFF;
  return frame | (second << 8) | (minute << 16);
}

int ToBcd(uint32_t v) {
  return v < 100 ? int((v / 10) * 16 + v % 10) : -1;
}
