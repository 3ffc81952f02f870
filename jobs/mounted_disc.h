// A disc (a VZI image or another tool's disc image) shown as files: the CUE
// sheet and BINs that -c writes for it and the track files that extraction
// writes, with exactly their names, sizes and bytes, made when they are
// read. Names and the sheet come from the same functions as those jobs'
// (output_names.h, cue_sheet.h), the sectors from the same source and the
// gaps from the same producer (disc_source.h, track_sectors.h). Sizes are
// known without decoding anything. Safe to read from several threads at
// once.
#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cue_sheet.h"
#include "disc_source.h"
#include "message_request.h"

struct ConversionOptions;

struct MountedFile {
  enum class Kind { Sheet, Bin, Track };
  Kind kind;
  std::string name;
  int64_t size = 0;
  std::vector<CueBinFile::Part> tracks;  // Bin: the tracks it holds, in disc order
  int track = 0;                         // Track: the disc's track
  int outputSize = 0;                    // Track: bytes per output block
  bool userData = false;                 // Track: cut from the sectors' user data (a mode-1 .iso)
  int offset = 0;                        // Track: where an output block begins in its sector
};

class MountedDisc {
 public:
  // The disc's files with the options -c and extraction would run with (one
  // BIN, block size, suffixes); `shownPath` names the disc in messages.
  MountedDisc(std::unique_ptr<DiscSource> disc, const ConversionOptions& options, bool japanese);
  ~MountedDisc();

  const std::vector<MountedFile>& files() const { return files_; }
  const std::string& sheet() const { return sheet_; }
  struct timespec time() const {
    return time_;
  }
  DiscSource& disc() { return *disc_; }

  // Copies up to `size` bytes of file `index` from `offset` into out.
  // Result: the bytes copied (fewer at the end of the file), or -1 when a
  // sector it touches cannot be made; *fault then tells which, once per
  // sector (empty text when that was told before).
  int64_t Read(size_t index, int64_t offset, size_t size, uint8_t* out, MessageRequest* fault);

 private:
  void Build(const ConversionOptions& options);
  bool BinSectors(const MountedFile& f, int64_t first, int64_t count, uint8_t* out, MessageRequest* fault);
  bool TrackPart(const CueBinFile::Part& part, int64_t first, int64_t count, uint8_t* out,
                 MessageRequest* fault);
  // A fault of a track, told once.
  void Fault(int track, const ReadFault& why, MessageRequest* fault);

  std::unique_ptr<DiscSource> disc_;
  std::string path_;
  bool japanese_ = false;
  std::vector<MountedFile> files_;
  std::string sheet_;
  struct timespec time_ = {};
  std::mutex toldLock_;
  std::set<std::pair<int, int64_t>> told_;  // faults told: track, block (-1: the track's WAV)
};
