// CD addressing: block addresses, packed MSF and BCD (ECMA-130 section 14).
// A block address counts sectors from the first block of track 1; its time is
// the MSF of the address plus the 150-frame (2-second) lead-in.
#pragma once

#include <cstdint>

constexpr uint32_t kLeadInFrames = 150;  // 2 s x 75 frames
constexpr uint32_t kFramesPerSecond = 75;
constexpr uint32_t kFramesPerMinute = 4500;  // 60 x 75

// Packed MSF: byte 0 frame, byte 1 second, byte 2 minute (low 8 bits), byte 3 zero.
uint32_t MsfFromBlock(uint32_t block);
inline uint32_t MsfFrame(uint32_t msf) {
  return msf & 0xFF;
}
inline uint32_t MsfSecond(uint32_t msf) {
  return (msf >> 8) & 0xFF;
}
inline uint32_t MsfMinute(uint32_t msf) {
  return (msf >> 16) & 0xFF;
}

// (v div 10) * 16 + v mod 10 for v < 100; -1 otherwise (stored as 0xFF).
int ToBcd(uint32_t v);
