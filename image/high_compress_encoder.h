// High Compress chunk encoder: the deflate variant InflateBlock reads (one
// dynamic-Huffman block per chunk, a 4-bit block header, 64 distance codes).
//
// The decoder's 32 KiB window runs on from chunk to chunk: chunk byte i is
// written to window[i], and a distance reaching before the chunk's first
// byte reads what earlier compressed chunks left there. Stored chunks and LZ
// chunks never pass through it, and neither does anything the decoder saw
// before this track. The encoder keeps its own copy of that window and
// refers to it only while it knows what the decoder holds: after a full
// compressed chunk of the same run of chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kHighCompressMinLevel = 1;
constexpr int kHighCompressMaxLevel = 9;
constexpr int kHighCompressDefaultLevel = 6;
constexpr size_t kHighCompressWindowBytes = 32768;

struct HighCompressSymbol {
  uint16_t length;  // 0: a literal; else a match of 3..258 bytes
  uint16_t value;   // the literal byte, or the match distance minus 1 (0..32767)
};

struct HighCompressCoder {
  int level = kHighCompressDefaultLevel;     // 1..9: search effort
  uint8_t window[kHighCompressWindowBytes];  // the decoder's window as the encoder knows it
  bool windowKnown = false;                  // window holds what the decoder's holds
  bool chainsKnown = false;                  // head/prev index the window's positions
  bool chunkPending = false;                 // chains also hold the last chunk, not yet written
  std::vector<uint8_t> text;                 // window, then the chunk, then zero padding
  std::vector<int32_t> head;                 // newest position whose three bytes hash here
  std::vector<int32_t> prev;                 // per position: the previous one with that hash
  std::vector<HighCompressSymbol> symbols;   // the parse of the chunk being encoded
};

// Forgets the window: the next chunk refers only to its own bytes (the start
// of a track, or of a run of chunks encoded apart from the others).
void StartHighCompressRun(HighCompressCoder* encoder);

// Encodes size bytes (at most 32768) as one block. out must hold limit +
// kHighCompressSlack bytes. Result: the payload bytes (an even count), or 0
// when the payload would be longer than limit. The window is not changed:
// once the chunk is known to go into the file compressed, call
// HighCompressChunkWritten (a stored chunk leaves the window as it was).
constexpr size_t kHighCompressSlack = 16;
size_t EncodeHighCompressPayload(HighCompressCoder* encoder, const uint8_t* data, size_t size, uint8_t* out,
                                 size_t limit);

// The chunk went into the file compressed: the decoder's window now holds it.
void HighCompressChunkWritten(HighCompressCoder* encoder, const uint8_t* data, size_t size);
