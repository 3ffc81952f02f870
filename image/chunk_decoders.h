// Decoders of one compressed chunk of a VZI track: a u16 header and its
// payload read from the image file at the current position, giving up to 16
// blocks in run->buffer. Both add the bytes they consume to image->position.
//
// The decoders decode as the format's decoder does (malformed data is
// skipped where it says so) and keep, beside their result, the first thing
// that shows the chunk damaged (chunk_fault.h): the readers hand out no
// block of a chunk with a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "chunk_fault.h"
#include "disc_image.h"

// ---- chunks of either coding

// The first half of decoding a chunk, so that chunks read in file order can
// be decoded apart: both codings frame a chunk alike (a u16 header, then the
// stored blocks or the payload).
struct CodedChunk {
  std::vector<uint8_t> bytes;  // a stored chunk's blocks (16 blocks' room), or the payload
  int size = 0;                // bytes announced by the header
  bool stored = false;
  bool complete = false;                // all announced bytes were read
  ChunkFault fault = ChunkFault::None;  // after reading: CutShort; after decoding: what showed it damaged
};
// Reads the header and bytes of the next chunk. Result: 1, or 0 when the
// file ends first (for LZ the caller then calls ReportLzCutShort).
int ReadCodedChunk(DiscImage* image, int blockSize, CodedChunk* chunk);

// ---- LZ coding ("Compress")

// Result: blocks decoded; 0 when the chunk has no terminator (its blocks are
// still in the run). trace, when given, receives a line per decoding step.
// A chunk cut short by the end of the file decodes to nothing (see below).
// image->chunkFault tells what showed the chunk damaged.
int DecodeLzChunk(DiscImage* image, BlockRun* run, FILE* trace);

// Decodes one payload into output (capacity bytes, zero-filled by the
// caller). Result: the bytes decoded; *terminated tells whether the payload
// ended at its terminator, *fault (when given) the first sign of damage.
int DecodeLzPayload(const uint8_t* payload, int payloadSize, uint8_t* output, int capacity, int* terminated,
                    FILE* trace, ChunkFault* fault = nullptr);

// Result and run as DecodeLzChunk (chunk read by ReadCodedChunk); may take
// over chunk->bytes. Safe to call on several threads at once for different
// chunks (LZ chunks are independent of each other).
int DecodeLzChunkBytes(CodedChunk* chunk, BlockRun* run, FILE* trace);
void ReportLzCutShort(const char* imagePath);

// Called when a chunk of an LZ-coded track is cut short by the end of the
// file; the chunk then decodes to nothing. By default nothing else happens:
// the reader's caller sees the track end early and reports it.
using LzCutShortHandler = void (*)(const char* imagePath);
void SetLzCutShortHandler(LzCutShortHandler handler);

// ---- deflate variant ("High Compress")

// The decoder's state between blocks: the 32 KiB window the format carries
// from chunk to chunk. Each block writes its bytes from window index 0 on,
// and a distance reaching before the block's first byte reads what earlier
// blocks left at those indices; stored and LZ chunks leave the window alone.
// A reader keeps one state per image (zero when the image is opened) and
// passes the compressed chunks of all its streams through it in file order.
//
// Checkpoint and resume (random access to the chunks of a stream):
//   - after decoding chunk k, copy InflateWindowBytes(state) (32768 bytes):
//     that is all that chunk k + 1 needs of what came before it;
//   - to decode chunk k + 1 later, copy those bytes back with
//     RestoreInflateWindow (into any state) and call InflateBlock on it;
//   - a chunk whose block left `reach` at 0 read nothing of the window: it
//     decodes the same from any state, so chunks after it need checkpoints
//     only from there on (the program's own encoder starts such a chunk
//     every 16 chunks and at the start of every track);
//   - a failed block leaves the bytes it decoded before the fault in the
//     window, as the format's decoder does.
// Damage: a block that fails marks the window damaged, and a block that
// then reads from it gets the fault WindowDamaged (its bytes would be
// garbage) until a block that reads nothing of the window fills all of it.
// A state is used by one thread at a time; different states are independent.
constexpr size_t kInflateWindowBytes = 32768;
struct InflateWindow {
  // Bytes [0, 32768): the window, index i at history[i]. Behind it, the
  // block being decoded (see deflate_decoder.cpp); its contents there
  // between blocks mean nothing.
  uint8_t history[3 * kInflateWindowBytes + 16];
  // Set by every InflateBlock: how many bytes before its block's first byte
  // its farthest match reached (0: it read none of the window).
  size_t reach;
  // Set by every InflateBlock: what showed its block damaged, None when it
  // decoded whole from exactly its payload and an undamaged window.
  ChunkFault fault;
  // The window holds bytes of a damaged block (see above).
  bool damaged;
};
// A fresh state: the window all zero, as at the start of an image.
std::unique_ptr<InflateWindow> NewInflateWindow();
inline const uint8_t* InflateWindowBytes(const InflateWindow* state) {
  return state->history;
}
// damaged: whether the saved bytes came from a damaged window.
void RestoreInflateWindow(InflateWindow* state, const uint8_t* bytes, bool damaged = false);

// Entries the format's decoder takes in its table arena (1536 entries for
// both codes of a block) for the code of n lengths with a root of rootBits
// (9: literal/length, 6: distance), so that an encoder stays within it.
int HighCompressArenaEntries(const uint8_t* lengths, int n, int rootBits);

// Result: blocks decoded, 0 on any failure. Compressed chunks pass through
// the image's window (image->inflateWindow, made on first use).
// image->chunkFault tells what showed the chunk damaged.
int DecodeDeflateChunk(DiscImage* image, BlockRun* run);
// Result and run as DecodeDeflateChunk for a chunk read by ReadCodedChunk,
// through the given window; may take over chunk->bytes of a stored chunk.
// chunk->fault tells what showed it damaged.
int DecodeDeflateChunkBytes(InflateWindow* window, CodedChunk* chunk, BlockRun* run);

// Decodes one block into output through state's window. At most
// min(capacity, 33792) bytes are written. Result: the bytes written, 0 on
// failure. state->fault tells why it failed, or what else shows it damaged
// where the bytes still come out (its coding ends before or after its
// payload does, or it read a damaged window).
int InflateBlock(InflateWindow* state, uint8_t* output, size_t capacity, const uint8_t* payload,
                 size_t payloadSize);
