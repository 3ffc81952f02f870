/*
 * Turns track blocks into a table of chunk offsets followed by the chunks, and supplies the blocks
 * to feed it. CompressedStream cuts and codes the data, and ChunkStream lays out the result. The
 * block makers are repeatable: two read test files and one uses a seeded generator.
 */
#include "compressed_track.h"

#include <random>

#include "image_builder.h"
#include "lz_encoder.h"

Bytes CompressedStream(const Bytes& blocks, int blockSize, int method, uint32_t tableOffset,
                       HighCompressEncoder* hc) {
  // A chunk covers 16 blocks, 32768 bytes for 2048-byte blocks; the last one may be shorter. High
  // Compress chunks must be coded in track order, because hc carries its window from one to the
  // next.
  const size_t chunkBytes = size_t(16 * blockSize);
  std::vector<Bytes> chunks;
  for (size_t at = 0; at < blocks.size(); at += chunkBytes) {
    size_t n = std::min(chunkBytes, blocks.size() - at);
    chunks.push_back(method == 1 ? EncodeLzChunk(&blocks[at], n, blockSize)
                                 : hc->EncodeChunk(&blocks[at], n, blockSize));
  }
  return ChunkStream(chunks, tableOffset);
}

Bytes ChunkStream(const std::vector<Bytes>& chunks, uint32_t tableOffset) {
  Bytes out;
  // The first chunk lies behind the table and its extra end entry: with 3 chunks and a table at
  // 100 that is 100 + 4 * 4 = 116.
  uint32_t offset = tableOffset + 4 * uint32_t(chunks.size() + 1);
  for (const Bytes& c : chunks) {
    PutLE(&out, out.size(), offset, 4);
    offset += uint32_t(c.size());
  }
  PutLE(&out, out.size(), offset, 4);
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

Bytes RealIsoBlocks() {
  return ReadFileBytes(TestDataPath("libcdio/copying.iso"));
}

Bytes TextBlocks(int blocks) {
  Bytes text = ReadFileBytes(TestDataPath("libcdio/COPYING"));
  Bytes out;
  while (out.size() < size_t(blocks) * 2048) out.insert(out.end(), text.begin(), text.end());
  out.resize(size_t(blocks) * 2048);
  return out;
}

Bytes RandomBlocks(int blocks, uint32_t seed) {
  // The standard fixes the output of mt19937, so a seed gives the same blocks everywhere.
  std::mt19937 rng(seed);
  Bytes out(size_t(blocks) * 2048);
  for (uint8_t& b : out) b = uint8_t(rng());
  return out;
}
