// Builds VZI image bytes field by field, independently of the writer, so
// reader tests state exactly what lies in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

// One directory slot of the multi-track layout.
struct SlotSpec {
  uint8_t flags;        // 0x41 stored data, 0x01 audio, 0 unused
  uint32_t startMsf;    // packed MSF
  uint32_t startBlock;  // as stored (+16 for a stored first track)
  uint32_t endBlock;
  uint8_t mode;         // 0 data, 1 LZ, 2 audio, 3 raw, 5 deflate
  uint32_t dataOffset;  // used when flags has 0x40
  std::string name;     // used otherwise
};

// The 156-byte header.
Bytes HeaderBytes(uint16_t layout, uint32_t totalBytes, const std::string& description = "");
// Header and 70-slot directory: 10102 bytes.
Bytes MultiTrackImage(const std::vector<SlotSpec>& slots, uint8_t firstStreamTrack = 1,
                      uint8_t leadTracks = 0, uint32_t totalMsf = 0);
// Header, single-track block and, for layouts 2, 3 and 8, the extension
// block (and layout 2's stored system area): the bytes before the data.
Bytes SingleTrackImage(uint16_t layout, uint32_t totalBytes, uint8_t lengthValid = 0,
                       uint32_t blockCount = 0);
// count blocks whose bytes tell their number: byte j of block b is (b * 7 + j) & 0xFF.
Bytes NumberedBlocks(int firstBlock, int count, int blockSize);
void Append(Bytes* to, const Bytes& more);
// A PCM WAV file (stereo, 16 bits, 44.1 kHz unless byteRate says otherwise)
// with dataBytes zero bytes of samples.
Bytes PcmWav(uint32_t dataBytes, uint32_t byteRate = 176400);
void PutLE(Bytes* to, size_t at, uint32_t value, int bytes);
// Raw sectors of blocks first.. (mode 1: data after 16 bytes; mode 2: a
// subheader, data after 24), each byte telling its block and place.
Bytes RawSectors(uint32_t first, int count, int mode);
// size bytes from offset of every 2352-byte sector.
Bytes Cut(const Bytes& sectors, int offset, int size);
