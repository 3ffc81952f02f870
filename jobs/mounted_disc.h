// An image (or another tool's disc image) shown as files: the CUE sheet and BINs that -c writes for it and
// the track files that extraction writes, with exactly their names, sizes
// and bytes, made when they are read. Names, sheet lines and sector
// synthesis come from the same functions as those jobs' (output_names.h,
// track_sectors.h); the blocks from the image at random (stream_blocks.h).
// Sizes are known without decoding anything. Safe to read from several
// threads at once.
#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "message_request.h"
#include "mode1_maker.h"
#include "stream_blocks.h"
#include "track_sectors.h"

struct ConversionOptions;
class LayoutSectors;

struct MountedFile {
  enum class Kind { Sheet, Bin, Track };
  struct BinTrack {
    int track;      // index in the image's tracks
    int64_t gap;    // sectors of the gap before it, which open its part of the file
    int64_t begin;  // its first sector (the gap's) in the file
    int mode;       // data tracks: the CD sector mode; audio: 0
  };
  Kind kind;
  std::string name;
  int64_t size = 0;
  std::vector<BinTrack> tracks;  // Bin: the tracks it holds, in disc order
  int stream = 0;                // Track: the image's stream
  int outputSize = 0;            // Track: bytes per output block
  int offset = 0;  // Track: where they begin in a stored block (a disc image's: in its 2352-byte sector)
};

class MountedDisc {
 public:
  // Opens the image; null when it does not open (told by the caller).
  // `options`: those -c and extraction would run with (one
  // BIN, block size, suffixes).
  static std::unique_ptr<MountedDisc> Open(const std::string& imagePath, const ConversionOptions& options,
                                           bool japanese);
  // The same for another tool's disc image, opened by OpenLayoutDisc
  // (layout_disc.h) as `table` and `sectors`.
  static std::unique_ptr<MountedDisc> OpenLayout(std::unique_ptr<DiscImage> table,
                                                 std::unique_ptr<LayoutSectors> sectors,
                                                 const ConversionOptions& options, bool japanese);
  ~MountedDisc();

  const std::vector<MountedFile>& files() const { return files_; }
  const std::string& sheet() const { return sheet_; }
  struct timespec time() const {
    return time_;
  }
  StreamBlocks* blocks() { return blocks_.get(); }  // null for another tool's disc image

  // Copies up to `size` bytes of file `index` from `offset` into out.
  // Result: the bytes copied (fewer at the end of the file), or -1 when a
  // sector it touches cannot be made; *fault then tells which, once per
  // sector (empty text when that was told before).
  int64_t Read(size_t index, int64_t offset, size_t size, uint8_t* out, MessageRequest* fault);

 private:
  // A track's sound: where its PCM lies (its WAV's data, or an MP3 decoded
  // into a temporary file on the first read) and how many bytes there are.
  struct Audio {
    CdAudioKind kind = CdAudioKind::Unusable;
    bool missing = false;
    int fd = -1;
    int64_t dataOffset = 0;
    int64_t available = 0;  // PCM bytes; the track is padded with silence after them
    bool decoded = false;   // MP3: decoding was tried
    std::mutex decoding;
  };
  MountedDisc();
  // The track table: the image's, or the one made from a disc image's layout.
  const DiscImage& image() const { return blocks_ ? blocks_->image() : *table_; }
  bool LayoutPart(int track, int64_t gap, int mode, int64_t first, int64_t count, uint8_t* out,
                  MessageRequest* fault);
  void Build(const ConversionOptions& options);
  bool BinSectors(const MountedFile& f, int64_t first, int64_t count, uint8_t* out, MessageRequest* fault);
  bool TrackPart(int track, int64_t gap, int mode, int64_t first, int64_t count, uint8_t* out,
                 MessageRequest* fault);
  bool AudioBytes(int track, int64_t offset, size_t size, uint8_t* out, MessageRequest* fault);
  bool DecodeMp3(int track, Audio* audio);
  // A fault of the track's block (from its start), told once; `why`, when
  // known, says why its chunk is damaged.
  void Fault(int track, int64_t block, MessageRequest* fault, ChunkFault why = ChunkFault::None);
  void AudioFault(int track, MessageRequest* fault);

  std::unique_ptr<StreamBlocks> blocks_;
  Mode1Maker mode1_;  // the sectors of 2048-byte blocks
  // Another tool's disc image instead: its track table and its sectors.
  std::unique_ptr<DiscImage> table_;
  std::unique_ptr<LayoutSectors> layout_;
  std::string path_;
  bool japanese_ = false;
  std::vector<MountedFile> files_;
  std::string sheet_;
  struct timespec time_ = {};
  std::vector<std::unique_ptr<Audio>> audio_;  // by track index
  std::mutex toldLock_;
  std::set<std::pair<int, int64_t>> told_;  // faults told: track, block (-1: the track's WAV)
};
