// The in-memory description of one VZI image. The reader fills it from a
// file; the track list fills it from source files and the writer stores it.
// A DiscImage points into itself (streams <-> tracks), so it is never copied
// while in use. It owns what it holds: the file OpenImage opened, with its
// buffer, is closed by CloseImage or when the image goes, whichever comes
// first, so no early return of a caller leaves it open.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "byte_io.h"
#include "chunk_encoding.h"
#include "chunk_fault.h"
#include "vzi_format.h"

constexpr int kMaxPathBytes = PATH_MAX;

// Track types.
enum : int { kTrackUnknown = 0, kTrackData = 1, kTrackRaw = 2, kTrackAudio = 4 };

// discFlags bits.
constexpr uint32_t kDiscHasData = 0x1;
constexpr uint32_t kDiscHasRaw = 0x2;
constexpr uint32_t kDiscHasAudio = 0x4;

struct TrackRecord;
struct ChunkReadAhead;
struct InflateWindow;

struct StreamRecord {
  int index;              // position in DiscImage::streams
  TrackRecord* track;     // the track whose data this is
  int method;             // vzi::kMethod*; -1 when fresh
  int64_t dataOffset;     // file offset of the data or its ChunkTable; 10102 when fresh
  int sectorMode;         // building: CD sector mode (1, 2) of the source, for synthesised heads
  int sourceIsIsoVolume;  // building: 1 when the source is an ISO 9660 volume (start fixed)
  int blocksDone;         // blocks handed out (reading) or stored (writing)
  int paddedBytes;        // building: zero bytes that complete the source's cut-short last block
  int systemAreaNonZero;  // building: the first of the source's first 16 blocks that does not
                          // come back when read (never stored for a first track, so lost when
                          // packed), plus one; 0 when all do
};

struct AudioFileRecord {
  int index;  // position in DiscImage::audioFiles
  TrackRecord* track;
  uint32_t sourceBytes;                    // building: size of the source audio file in bytes
  char placedName[vzi::kRecordNameBytes];  // building: the WAV name beside the image when the
                                           // placement chose one, else empty (the source's name)
};

struct TrackRecord {
  int number;              // 0-based; shown as number + 1
  int type;                // kTrack*
  int start;               // first block
  int length;              // blocks
  int postGap;             // blocks between this track's end and the next start
  int blockSize;           // stored block size (2048, 2352; 0 for audio/unknown); building: the source's
  std::string sourcePath;  // audio: the WAV file; building: the source file
  StreamRecord* stream;    // data and raw tracks: the stream of their blocks, else null
  AudioFileRecord* audio;  // audio tracks: their WAV file's record, else null
};

inline StreamRecord* TrackStream(const TrackRecord& t) {
  return t.type == kTrackData || t.type == kTrackRaw ? t.stream : nullptr;
}
inline AudioFileRecord* TrackAudio(const TrackRecord& t) {
  return t.type == kTrackAudio ? t.audio : nullptr;
}

struct DiscImage {
  ~DiscImage();  // CloseImage: the decoding threads end before the file closes

  std::string path;        // image file name
  FILE* file;              // the image file read or written: ownedFile's, or the writer's output
  BufferedFile ownedFile;  // what OpenImage opened
  int64_t position;        // offset of the next read or write, kept in step with the file
  uint32_t discFlags;      // kDisc*
  // UTF-8, always NUL-terminated; room for a stored text of 128 bytes of
  // code page 932 (a one-byte katakana takes three bytes in UTF-8).
  char description[vzi::kDescriptionBytes * 3 + 1];
  int trackCount;     // 0..70
  uint32_t totalMsf;  // packed MSF of the end of the last track and its post-gap
  TrackRecord tracks[vzi::kMaxTracks];
  int streamCount;
  StreamRecord* currentStream;
  StreamRecord streams[vzi::kMaxTracks];
  int audioCount;
  AudioFileRecord* currentAudio;
  AudioFileRecord audioFiles[vzi::kMaxTracks];
  // Reading: chunks of the current compressed stream read and decoded
  // ahead, with the threads that decode them (chunk_read_ahead.h).
  std::shared_ptr<ChunkReadAhead> readAhead;
  // Reading: the High Compress window of this image (chunk_decoders.h),
  // made by the first compressed chunk that needs it.
  std::shared_ptr<InflateWindow> inflateWindow;
  // Reading: why the last run of the current stream could not be handed
  // out (ChunkFault::None while reading goes well).
  ChunkFault chunkFault = ChunkFault::None;
};

// Up to 16 blocks handed between the image core and the drivers.
struct BlockRun {
  std::vector<uint8_t> buffer;  // count blocks back to back, filled by the producer
  int blockSize;                // set by the caller before reading
  int count;                    // blocks in buffer
  int sectorMode;               // 1/2: begins a first track read as raw sectors; 1: first data track; else 0
};

// Chunk offsets of the first stream (track relocation).
struct ChunkTable {
  std::vector<uint32_t> values;
};

// ---- reader
int OpenImage(const char* path, DiscImage* image);
int ParseImage(FILE* file, DiscImage* image);
int CloseImage(DiscImage* image);
int ReadFirstRun(DiscImage* image, BlockRun* run);
int ReadNextRun(DiscImage* image, BlockRun* run);
int NextStream(DiscImage* image);
int ReadChunkTable(DiscImage* image, ChunkTable* table);
// For an uncompressed stream: copies up to maxBlocks of its next whole
// blocks from the image file straight into the file descriptor `out` (in
// the kernel where it can), as ReadNextRun would hand them out. Result: the
// blocks copied (0 at the end of the file), -1 when writing failed.
int64_t CopyStoredBlocks(DiscImage* image, int out, int64_t maxBlocks);
void AddStream(DiscImage* image, int track, int method, int64_t dataOffset);

// ---- writer
int InitImage(DiscImage* image);
// A fresh image record, made ready by InitImage. The record is large (a
// path buffer per possible track); only what InitImage sets is written, so
// the slots a disc does not use cost no memory.
std::unique_ptr<DiscImage> NewDiscImage();
std::unique_ptr<ImageHeader> BuildHeader(const DiscImage* image);
std::unique_ptr<TrackDirectory> BuildDirectory(const DiscImage* image);
int WriteHeaderRecord(const ImageHeader* header, FILE* file);
int WriteDirectoryRecord(const TrackDirectory* directory, FILE* file);
int WriteImageHeader(DiscImage* image, FILE* file);
int WriteRun(BlockRun* run, DiscImage* image);

// ---- writer: compressed streams (LZ, High Compress)
// A compressed stream is its ChunkTable (the offset of each chunk, then the
// offset just past the last) followed by the chunks. The table's room is
// written first and filled in when the chunks are in place.
struct CompressedStreamWriter {
  ChunkEncoder encoder;
  int64_t tableOffset = 0;           // where the ChunkTable lies
  int64_t chunkCount = 0;            // chunks the table has room for
  std::vector<uint32_t> offsets;     // of the chunks written so far
  std::vector<EncodedChunk> chunks;  // the batch being written
};
// Makes the current stream a compressed one of coding.method, its table at
// the file's position (the stream's dataOffset). Its track's blocks from
// blocksDone on will follow. Result 1, 0 when the table cannot be written.
int BeginCompressedStream(DiscImage* image, CompressedStreamWriter* stream, const ChunkCoding& coding);
// Encodes and appends blocks of the current stream (2048 bytes each). Every
// call but the last passes whole chunks (a multiple of 16 blocks). Result:
// the blocks written, fewer when a write failed or the table is full.
int WriteCompressedBlocks(DiscImage* image, CompressedStreamWriter* stream, const uint8_t* data, int blocks);
// Fills in the ChunkTable and leaves the file at the stream's end. Result 1,
// 0 when writing failed or an offset does not fit in 32 bits.
int FinishCompressedStream(DiscImage* image, CompressedStreamWriter* stream);
