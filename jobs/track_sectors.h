// The bytes of one track as a CUE/BIN file holds them: raw 2352-byte
// sectors, the gap the image leaves before the track first. `-c` writes
// them to a file, `-v` hashes and checks them: both take them from here, so
// the hashes are those of the files `-c` writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chunk_fault.h"

constexpr int kCdSectorBytes = 2352;
// Data sectors made or read at once (about 512 KiB), so that a sink may take
// whole batches in blocks of this many.
constexpr size_t kSectorBatch = 224;

class Job;
class LayoutSectors;
struct DiscImage;
struct TrackRecord;
struct WavInfo;

// A mode-1 sector at `block` around 2048 bytes of user data (sync, header,
// EDC and ECC made).
void Mode1Sector(uint8_t* sector, const uint8_t* data, uint32_t block);
// A gap sector of a data track: zero user data in the track's mode (mode 2
// without form: no EDC to make).
void GapSector(uint8_t* sector, uint32_t block, int mode);
// The CD sector mode of a data track from its first run (its sectorMode and
// first block, null when it has none): 2048-byte blocks are mode 1; raw
// sectors say it in their header (a first track's reader has read it).
int DataTrackMode(const TrackRecord& t, int runSectorMode, const uint8_t* firstBlock);
// What a track's WAV file holds: CD audio as it is, an MP3 to decode, or
// neither (also when it could not be probed).
enum class CdAudioKind { Pcm, Mp3, Unusable };
CdAudioKind AudioKindOf(bool probed, const WavInfo& wav);

// The gap the image leaves before track `i` (none before the first), and
// every sector -c writes for the image; a negative length or gap of a
// damaged track table counts as none.
int64_t GapBefore(const DiscImage* image, int i);
int64_t CueBinSectors(const DiscImage* image);

// Where a track's sectors go, in disc order.
class SectorSink {
 public:
  virtual ~SectorSink() = default;
  // Where up to `*count` sectors may be made (`*count` becomes how many fit
  // there, at least one), valid until the next Put: a sink that hands on
  // its own buffers takes sectors made there without a copy. By default,
  // room of the sink's own.
  virtual uint8_t* Room(size_t* count);
  // `count` whole sectors; false when they could not be taken (the sink has
  // told why), which ends the track.
  virtual bool Put(const uint8_t* sectors, size_t count) = 0;

 private:
  std::vector<uint8_t> room_;
};

// How the sectors of a track came out.
enum class TrackEnd {
  Done,
  Short,             // the image ends early: `block` blocks are missing
  Damaged,           // the data from the track's block `block` on cannot be read
  AudioMissing,      // the WAV file is not there
  AudioBad,          // the WAV is not CD audio, or its MP3 does not decode
  SinkFailed,        // the sink refused (a write failed; already told)
  Stopped,           // a stop was asked for and confirmed
  SeekFailed,        // the next track's data cannot be reached
  SourceShort,       // a disc image's file ends before the track does: `block` is the first LBA missing
  SourceUnreadable,  // a disc image's file cannot be read at LBA `block`
};

struct TrackSectors {
  TrackEnd end = TrackEnd::Done;
  int64_t block = 0;         // see TrackEnd
  int mode = 0;              // data tracks: the CD sector mode (1, 2); audio: 0
  int64_t audioSectors = 0;  // audio: sectors of sound the file held (before padding; a part sector counts)
  int mp3FrameSectors = 0;   // audio held as MP3: the sectors one frame lasts (0 for PCM)
  ChunkFault reason = ChunkFault::None;  // Damaged: what showed the chunk at `block` damaged
};

// The track's type in a CUE sheet: AUDIO, or MODE1/2352 or MODE2/2352 by
// the mode its sectors came out in.
inline const char* CueTrackType(const TrackSectors& sectors) {
  return sectors.mode == 0 ? "AUDIO" : sectors.mode == 1 ? "MODE1/2352" : "MODE2/2352";
}

// The reader stopped inside the current stream: Short when the image file
// ends there, Damaged when data it cannot decode comes first. Either way
// `block` names the first block of the chunk that stopped it.
TrackSectors IncompleteTrack(const DiscImage* image);

// The sectors of the current stream, after the `gap` sectors before the
// track (the reader then moves on to the next stream), and those of an
// audio track from its WAV file; the job's progress advances and its stop
// is polled as they go.
TrackSectors EmitDataTrackSectors(Job& job, DiscImage* image, int gap, SectorSink* sink);
TrackSectors EmitAudioTrackSectors(Job& job, const TrackRecord& t, int gap, SectorSink* sink);
// The same for a track of another tool's disc image, whose table (`t`)
// was built from the layout `disc` reads.
TrackSectors EmitLayoutTrackSectors(Job& job, LayoutSectors* disc, const TrackRecord& t, int gap,
                                    SectorSink* sink);
// Tells how a track's sectors failed (a confirmed stop silently): the
// track, and the block where the image is short or damaged; `outPath` is
// the file a failed sink was writing. True when they did not fail.
bool TellTrackSectors(Job& job, const DiscImage* image, const TrackRecord& t, const TrackSectors& sectors,
                      const std::string& outPath);
