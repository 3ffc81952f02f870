// Raw CD sectors (ECMA-130) as every output of a disc makes them: the size
// of one, the mode-1 sector around 2048 bytes of user data and the empty
// sectors of a gap.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kCdSectorBytes = 2352;
// Data sectors made or read at once (about 512 KiB), so that a sink may take
// whole batches in blocks of this many.
constexpr size_t kSectorBatch = 224;

// A mode-1 sector at `block` around 2048 bytes of user data (sync, header,
// EDC and ECC made).
void Mode1Sector(uint8_t* sector, const uint8_t* data, uint32_t block);
// A gap sector of a data track: zero user data in the track's mode (mode 2
// without form: no EDC to make); of an audio track (mode 0): silence.
void GapSector(uint8_t* sector, uint32_t block, int mode);
