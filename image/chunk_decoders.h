// Decoders of one compressed chunk of a VZI track: a u16 header and its
// payload read from the image file at the current position, giving up to 16
// blocks in run->buffer. Both add the bytes they consume to image->position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "disc_image.h"

// ---- LZ coding ("Compress")

// Result: blocks decoded; 0 when the chunk has no terminator (its blocks are
// still in the run). trace, when given, receives a line per decoding step.
// A chunk cut short by the end of the file decodes to nothing (see below).
int DecodeLzChunk(DiscImage* image, BlockRun* run, FILE* trace);

// Decodes one payload into output (capacity bytes, zero-filled by the
// caller). Result: the bytes decoded; *terminated tells whether the payload
// ended at its terminator.
int DecodeLzPayload(const uint8_t* payload, int payloadSize, uint8_t* output, int capacity,
                    int* terminated, FILE* trace);

// The two halves of DecodeLzChunk, so that chunks read in file order can be
// decoded on several threads (LZ chunks are independent of each other).
struct LzChunkBytes {
  std::vector<uint8_t> bytes;  // a stored chunk's blocks (16 blocks' room), or the payload
  int size = 0;                // bytes announced by the header
  bool stored = false;
  bool complete = false;       // all announced bytes were read
};
// Reads the header and bytes of the next chunk. Result: 1, or 0 when the
// file ends first (the caller then calls ReportLzCutShort).
int ReadLzChunk(DiscImage* image, int blockSize, LzChunkBytes* chunk);
// Result and run as DecodeLzChunk; may take over chunk->bytes. Safe to call
// on several threads at once for different chunks.
int DecodeLzChunkBytes(LzChunkBytes* chunk, BlockRun* run, FILE* trace);
void ReportLzCutShort(const char* imagePath);

// Called when a chunk of an LZ-coded track is cut short by the end of the
// file; the chunk then decodes to nothing. By default nothing else happens:
// the reader's caller sees the track end early and reports it.
using LzCutShortHandler = void (*)(const char* imagePath);
void SetLzCutShortHandler(LzCutShortHandler handler);

// ---- deflate variant ("High Compress")

// Result: blocks decoded, 0 on any failure.
int DecodeDeflateChunk(DiscImage* image, BlockRun* run);

// Decodes one block into output. At most min(capacity, 33792) bytes are
// written. Result: the bytes written, 0 on failure. Uses the process-wide
// 32 KiB window, so chunks must be decoded one at a time in file order.
int InflateBlock(uint8_t* output, size_t capacity, const uint8_t* payload, size_t payloadSize);

// The same with the caller's window (32768 bytes) in place of the process's:
// it is read before and holds the decoder's window after the block, as the
// process's would. Decoders of several windows take turns (the process's
// own window is left as it was), so chunks can be decoded out of file order
// from a window saved at their start.
int InflateBlockWithWindow(uint8_t* window, uint8_t* output, size_t capacity, const uint8_t* payload,
                           size_t payloadSize);
