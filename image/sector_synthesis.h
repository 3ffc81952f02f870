// Raw 2352-byte CD sectors that an image does not store (ECMA-130 layout):
// the 16 system-area sectors of a raw first track, and the 16-byte head
// (sync, BCD address, mode) that 2336-byte blocks lack.
#pragma once

#include <cstdint>

constexpr int kSectorHeadBytes = 16;
constexpr int kSystemAreaTailBytes = 288;  // bytes 2064..2351 of a mode-1 sector

// 16 entries of 288 bytes: EDC, 8 zero bytes, P and Q parity of the zero
// mode-1 sector at 00:02:i (block i).
const uint8_t* SystemAreaTails();

// Builds sectors 0..15 at buffer (16 x 2352 zero bytes) for sector mode 1 or 2.
void SynthesizeSystemArea(uint8_t* buffer, int mode);

// Whether a raw sector is exactly the mode-1 sector synthesis makes for
// block `index` (0..15) of a system area: what a reader of an image that
// does not store it gives back.
bool IsSynthesizedSystemSector(const uint8_t* sector, int index);

// Sync pattern, BCD MSF of block, and the low byte of mode.
void BuildSectorHead(uint8_t* head, uint32_t block, int mode);
