// The VZI image file: a 156-byte header, then either a single-track block
// (layouts 0-3, 6, 8 and the unknown ones) or the 70-slot track directory of
// the multi-track layout 5, then the track data. All numbers little-endian.
//
//   0    u16 layout           2   u16 discKind         4  u32 systemAreaBytes
//   8    u32 totalBytes       12  char[128] description
//   140  char[12] magic ("VZI V1.0" + 4 NULs)         152 u32 firstDataStart
//
// Compressed tracks are a ChunkTable (u32 absolute offsets) followed by
// chunks: a u16 header h, then (h & 0x7FFF) bytes of coded data when bit 15
// is set, else h stored bytes (0x7FFF meaning 16 whole blocks).
#pragma once

#include <cstdint>

namespace vzi {

constexpr int kHeaderBytes = 156;
constexpr int kMagicOffset = 140;
constexpr int kMagicBytes = 12;
constexpr char kMagic[] = "VZI V1.0";

constexpr int kDescriptionBytes = 128;
constexpr int kMaxTracks = 70;     // directory slots
constexpr int kEntryBytes = 5;     // u32 packed MSF + flags
constexpr int kRecordBytes = 137;  // u32 start, u32 end, mode, name[128]
constexpr int kRecordNameBytes = 128;
constexpr int kEntriesOffset = 162;
constexpr int kRecordsOffset = 512;      // 162 + 70 x 5
constexpr int kDirectoryBytes = 9946;    // 2 + 4 + 70 x 5 + 70 x 137
constexpr int kFirstDataOffset = 10102;  // 156 + 9946

constexpr int kSingleTrackBlockBytes = 356;  // bytes 156..511
constexpr int kSingleTrackTailBytes = 345;   // bytes 167..511, must be present
constexpr int kSingleTrackDataOffset = 512;
constexpr int kExtensionBlockBytes = 804;  // bytes 512..1315 of layouts 2, 3, 8
constexpr int kExtendedDataOffset = 1316;

constexpr int kSystemAreaBlocks = 16;  // never stored: readers synthesise them
constexpr int kBlocksPerChunk = 16;
constexpr uint32_t kStoredFullChunk = 0x7FFF;
constexpr uint32_t kChunkCompressedBit = 0x8000;

// Layout codes.
enum : int {
  kLayoutPlain = 0,
  kLayoutLz = 1,
  kLayoutPlainExtended = 2,
  kLayoutLzExtended = 3,
  kLayoutMultiTrack = 5,
  kLayoutDeflate = 6,
  kLayoutDeflateExtended = 8,
};

// Directory entry flags.
constexpr uint8_t kEntryPresent = 0x01;
constexpr uint8_t kEntryStored = 0x40;  // record name holds the data offset

// Directory record mode codes.
enum : uint8_t {
  kModeData = 0,
  kModeDataLz = 1,
  kModeAudio = 2,
  kModeRaw = 3,
  kModeUnknown = 4,
  kModeDataDeflate = 5,
  kModeDataOther = 6,
};

// Coding methods of a stream.
enum : int { kMethodNone = 0, kMethodLz = 1, kMethodDeflate = 2 };

constexpr uint32_t kSystemAreaData = 32768;  // 16 x 2048
constexpr uint32_t kSystemAreaRaw = 37632;   // 16 x 2352

}  // namespace vzi

struct ImageHeader {
  uint16_t layout;
  uint16_t discKind;         // set of track kinds, see BuildHeader
  uint32_t systemAreaBytes;  // 32768, or 37632 with a raw track
  uint32_t totalBytes;       // sum of lengths x 2048 (data) or 2352 (raw, audio)
  char description[vzi::kDescriptionBytes];
  char magic[vzi::kMagicBytes];
  uint32_t firstDataStart;  // start block of the first stream's track
};

struct DirectoryEntry {
  uint32_t startMsf;  // packed MSF of the start (+16 frames for a stored first track)
  uint8_t flags;      // kEntryPresent | kEntryStored
};

struct DirectoryRecord {
  uint32_t startBlock;               // +16 for a first track that is not audio
  uint32_t endBlock;                 // start + length
  uint8_t mode;                      // vzi::kMode*
  char name[vzi::kRecordNameBytes];  // audio: WAV file name in the image's folder
  int64_t dataOffset;                // data or ChunkTable offset when kEntryStored; -1 otherwise
};

struct TrackDirectory {
  uint8_t firstStreamTrack;  // 1-based track of the first data stream; 1 when none
  uint8_t leadTracks;        // firstStreamTrack - 1, or the track count
  uint32_t totalMsf;         // packed MSF of the end of the disc
  DirectoryEntry entries[vzi::kMaxTracks];
  DirectoryRecord records[vzi::kMaxTracks];
};
