// Compressed VZI track data for tests: a ChunkTable followed by chunks made
// by the test encoders.
#pragma once

#include <cstdint>

#include "deflate_encoder.h"
#include "test_files.h"

// blocks: the stored blocks of the track (for a first track, from block 16
// on). method 1 = LZ, 2 = High Compress. The table holds one offset per
// chunk and the offset just past the last; tableOffset is where it will lie
// in the file.
Bytes CompressedStream(const Bytes& blocks, int blockSize, int method, uint32_t tableOffset,
                       HighCompressEncoder* hc);
// The same from chunks already coded (u16 header and payload each).
Bytes ChunkStream(const std::vector<Bytes>& chunks, uint32_t tableOffset);

// Real and synthetic data of whole 2048-byte blocks.
Bytes RealIsoBlocks();         // a real ISO 9660 volume
Bytes TextBlocks(int blocks);  // English text
Bytes RandomBlocks(int blocks, uint32_t seed);
