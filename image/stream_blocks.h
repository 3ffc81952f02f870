// Random access to the data streams of a VZI image: the blocks that
// ReadFirstRun and ReadNextRun hand out in order, had in any order and from
// several threads at once. Plain streams are read where they lie (the
// system area of a first track supplied as the reader supplies it);
// compressed chunks are decoded when a read touches them and kept in a
// bounded cache. LZ chunks stand alone. A High Compress chunk may refer to
// the window the chunks before it left (across tracks, as one decoder
// reading the image from its start keeps it), so while reading goes forward
// the window is saved every few chunks: after one read-through a chunk
// anywhere costs the decoding of at most that many chunks.
//
// A block that cannot be had (the file is cut short there, its chunk does
// not decode, the image file changed or went away since it was opened) is
// never handed out as zeros: the read fails and names it.
//
// Nor is a block that a whole decode of the image would have refused. A
// chunk is handed out only when it decoded to every block it covers from
// exactly the bytes its header announces (chunk_fault.h), when what it
// refers to came from such chunks (a High Compress chunk that reads the
// window: back to the last chunk that stands alone), and when it lies where
// the reader would find it. Chunks are found by walking their headers, so a
// damaged chunk's header may misplace all that follows: a chunk after a
// damaged one is trusted only where the stream's chunk table names the same
// offset (two records that agree), else not at all; and a chunk's own
// header is trusted only where the table, or a whole chunk after it,
// confirms the length it gives (a compressed chunk whose header came to
// say "16 stored blocks" would otherwise hand out its coded bytes). Damage the format has
// no check for (a changed byte of a stored chunk, a change that still
// decodes whole) reads as a whole decode reads it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "chunk_decoders.h"
#include "disc_image.h"

struct StreamBlocksLimits {
  // Decoded chunks kept (least recently used leave first). Repeated reads
  // are the page cache's; this serves the pages of one chunk and the
  // chunks decoded on the way to another, so it need not be large.
  size_t cacheBytes = size_t(8) << 20;
  int checkpointSpacing = 16;  // High Compress chunks between saved windows, at least
  int maxCheckpoints = 1536;   // saved windows at most (48 MiB); the spacing grows beyond
};

class StreamBlocks {
 public:
  // Opens the image with OpenImage's checks; null when it does not open.
  static std::unique_ptr<StreamBlocks> Open(const std::string& path, const StreamBlocksLimits& limits = {});
  ~StreamBlocks();
  StreamBlocks(const StreamBlocks&) = delete;
  StreamBlocks& operator=(const StreamBlocks&) = delete;

  const DiscImage& image() const { return *image_; }
  // What the reader's first run of stream s reports as its sectorMode: the
  // mode of a first track's system area (1 for 2048-byte blocks; a raw
  // track's from its first stored sector), 0 for any other track.
  int FirstRunSectorMode(int s) const { return streams_[size_t(s)].firstRunMode; }
  // Copies `count` blocks of stream s, from the track's block `first` on
  // (block 0 is the track's first, the system area included), into out
  // (count x the track's block size). Result: true; false when a block
  // cannot be had, *failed then being the first such block.
  bool Read(int s, int64_t first, int64_t count, uint8_t* out, int64_t* failed);
  // The same, and *why tells why that block cannot be had (None when the
  // image file changed, or the stream or range does not exist).
  bool Read(int s, int64_t first, int64_t count, uint8_t* out, int64_t* failed, ChunkFault* why);
  // True once the image file was found changed or gone: every read fails.
  bool Changed() const { return changed_; }
  // Decoded chunks held now, in bytes, and windows saved (for the benchmarks).
  size_t CachedBytes();
  size_t SavedWindows();

 private:
  // What is known of a chunk, found out as reading goes.
  enum : uint8_t { kUnknown, kYes, kNo };
  struct Chunk {
    int64_t offset;  // of its u16 header in the file
    uint32_t header;
    bool confirmed;  // the chunk table names the same offset
    uint8_t framed;  // it decoded to its full size from exactly its bytes
    uint8_t placed;  // it lies where a whole decode finds it
  };
  struct Stream {
    int blockSize = 0;
    int method = 0;
    int64_t length = 0;         // blocks of the track
    int64_t systemArea = 0;     // blocks supplied before the stored ones (16 for a first track)
    int64_t dataStart = 0;      // plain: the file offset of the first stored block
    int firstRunMode = 0;       // see FirstRunSectorMode; raw first track: 0 when unreadable
    std::vector<Chunk> chunks;  // compressed: every chunk found, in order
    int64_t firstChain = 0;     // High Compress: the index of its first chunk in the image's chain
  };
  struct Decoded {
    std::vector<uint8_t> bytes;
    int blocks = 0;                       // whole blocks decoded; 0: the chunk cannot be had
    ChunkFault fault = ChunkFault::None;  // why it cannot be had
  };
  using DecodedPtr = std::shared_ptr<const Decoded>;

  StreamBlocks() = default;
  void FindChunks(Stream* st, int64_t table);
  bool Unchanged();
  bool ReadPlain(const Stream& st, int64_t first, int64_t count, uint8_t* out, int64_t* failed);
  bool ReadCompressed(int s, int64_t first, int64_t count, uint8_t* out, int64_t* failed, ChunkFault* why);
  DecodedPtr ChunkData(int s, int64_t k);
  DecodedPtr Cached(uint64_t key);
  void Keep(uint64_t key, DecodedPtr chunk);
  int NeededBlocks(const Stream& st, int64_t k) const;
  DecodedPtr DecodeLz(int s, int64_t k);
  bool LzPlaced(int s, int64_t k);
  bool Placed(Stream* st, int64_t k, int64_t* unknown);
  bool LengthHolds(int s, int64_t k);
  DecodedPtr DecodeHighCompress(int s, int64_t k);
  DecodedPtr DecodeWithWindow(int s, int64_t k, uint8_t* kind);
  int64_t DecodingStart(int64_t target);
  // The chunk's bytes as the file holds them (header excluded); false when cut short.
  bool ChunkBytes(const Stream& st, int64_t k, std::vector<uint8_t>* bytes, bool* stored);
  // Records how chunk k decoded (framed or not) under statusLock_.
  void Record(Stream* st, int64_t k, const Decoded& d);

  std::unique_ptr<DiscImage> image_;
  int fd_ = -1;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  off_t size_ = 0;
  struct timespec modified_ = {};
  std::atomic<bool> changed_{false};
  std::vector<Stream> streams_;
  StreamBlocksLimits limits_;
  std::mutex statusLock_;  // the framed and placed marks of the chunks

  std::mutex cacheLock_;
  std::list<uint64_t> recent_;  // keys, most recently used first
  std::unordered_map<uint64_t, std::pair<DecodedPtr, std::list<uint64_t>::iterator>> cache_;
  size_t cachedBytes_ = 0;

  // High Compress: the chunks of every such stream, in file order, as one
  // chain through the window. windows_[i] is the window before chain chunk
  // i x spacing_, once reading has passed there (unless that chunk stands
  // alone); live_ the window before chain chunk liveNext_ (where the last
  // decoding stopped). A window remembers whether a damaged chunk left
  // bytes in it (InflateWindow::damaged): a chunk that reads it then is
  // not handed out.
  std::mutex chainLock_;
  std::vector<std::pair<int, int64_t>> chain_;  // stream, chunk
  int64_t spacing_ = 16;
  std::vector<std::unique_ptr<uint8_t[]>> windows_;
  std::vector<bool> windowDamaged_;
  std::unique_ptr<InflateWindow> live_;
  // What decoding found out about each chain chunk.
  enum : uint8_t { kNotSeen, kNeedsWindow, kStandsAlone };
  std::vector<uint8_t> chunkKind_;
  int64_t liveNext_ = 0;
};
