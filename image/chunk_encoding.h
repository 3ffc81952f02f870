// Turns a track's blocks into the chunks of a compressed stream: each chunk
// (16 blocks, the last one fewer) becomes a u16 header and a payload in the
// LZ or the High Compress coding, or is stored when coding does not make it
// smaller. Chunks are encoded on several threads where the coding allows:
// LZ chunks stand alone; High Compress chunks share the decoder's window
// within a run of chunks, and runs are encoded apart from each other.
//
// With verification on (always in debug builds) every coded chunk is decoded
// again by the program's own decoders before it is handed out; one that does
// not give back its bytes exactly is stored instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "high_compress_encoder.h"
#include "lz_encoder.h"

#ifdef NDEBUG
constexpr bool kVerifyChunksByDefault = false;
#else
constexpr bool kVerifyChunksByDefault = true;
#endif

// High Compress chunks that share the window: 16 chunks (512 KiB) lose
// little against a window that runs through the whole track and still leave
// work for every core (bench/compression.sh measures the choice).
constexpr int kDefaultRunChunks = 16;

struct InflateWindow;

struct ChunkCoding {
  int method = 0;  // vzi::kMethodLz or vzi::kMethodDeflate (kMethodNone: nothing to encode)
  int level = kHighCompressDefaultLevel;  // High Compress search effort, 1..9
  int threads = 0;                        // 0: one per core
  int runChunks = kDefaultRunChunks;      // High Compress: 1 every chunk alone, 0 one run for the whole track
  bool verify = kVerifyChunksByDefault;
  void (*tamper)(std::vector<uint8_t>* chunk) = nullptr;  // tests: spoils a coded chunk before the check
};

struct EncodedChunk {
  std::vector<uint8_t> bytes;  // u16 header and payload (or the stored bytes)
  bool compressed;             // false: stored
};

struct ChunkEncoder {
  ChunkCoding coding;
  int threads = 1;             // threads in use
  int64_t chunksDone = 0;      // chunks handed out in this track (where runs begin)
  int64_t chunksStored = 0;    // chunks stored (not smaller coded, or refused by the check)
  int64_t chunksRejected = 0;  // coded chunks the check refused (stored instead)
  std::vector<LzCoder> lz;     // per thread
  std::vector<std::unique_ptr<HighCompressCoder>> hc;  // per thread
  std::unique_ptr<HighCompressCoder> carried;          // runChunks 0: the one encoder of the track
  std::shared_ptr<InflateWindow> checkWindow;          // the check's decoder window, as a reader's runs on
};

// Resets the encoder for a new track coded as `coding` says.
void StartChunkEncoder(ChunkEncoder* encoder, const ChunkCoding& coding);

// Chunks to hand EncodeChunks at once so that every thread has work.
int ChunksPerBatch(const ChunkEncoder* encoder);

// Encodes size bytes, chunkBytes per chunk (the last may be shorter), into
// *chunks in order. blockSize gives the stored header of a full chunk.
void EncodeChunks(ChunkEncoder* encoder, const uint8_t* data, size_t size, size_t chunkBytes, int blockSize,
                  std::vector<EncodedChunk>* chunks);
