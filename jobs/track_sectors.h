// The one producer of a disc's sectors: the bytes of one track as a CUE/BIN
// file holds them, raw 2352-byte sectors with the gap the disc leaves before
// the track first, read from a disc source (disc_source.h). `-c` writes
// them to a file, `--chd` to a CHD, `-v` hashes and checks them, the mount
// hands out the BIN files made of them: all take them from here, so the
// hashes are those of the files `-c` writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cd_sectors.h"
#include "disc_source.h"

struct DiscImage;
struct TrackRecord;

// The gap the image leaves before track `i` (none before the first), and
// every sector -c writes for the image; a negative length or gap of a
// damaged track table counts as none.
int64_t GapBefore(const DiscImage* image, int i);
int64_t CueBinSectors(const DiscImage* image);
// Sectors [first, first + count) of the `gap` sectors before track t, in
// the track's mode: silence before an audio track (mode 0), empty sectors
// of its mode before a data track.
void GapSectors(uint8_t* out, const TrackRecord& t, int64_t gap, int64_t first, int64_t count, int mode);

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

// What the producer reports as it goes: the job's progress and its stop.
class TrackProgress {
 public:
  virtual ~TrackProgress() = default;
  // `sectors` more were put; `done` of the track's `length` (the gap's
  // sectors count for the progress only: `done` is -1 then).
  virtual void Advance(int64_t sectors, int64_t done, int64_t length) = 0;
  // True when a stop was asked for and confirmed: the track ends there.
  virtual bool Stopped() = 0;
};

// How the sectors of a track came out.
enum class TrackEnd {
  Done,
  Short,             // the image ends early: `block` blocks are missing
  Damaged,           // the data from the track's block `block` on cannot be read
  AudioMissing,      // the WAV file is not there
  AudioBad,          // the WAV is not CD audio, or its MP3 does not decode
  AudioCut,          // the WAV lost its sound from the track's block `block` on while it was read
  SinkFailed,        // the sink refused (a write failed; already told)
  Stopped,           // a stop was asked for and confirmed
  SeekFailed,        // the track's data cannot be reached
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
// the mode its sectors come out in.
inline const char* CueTrackType(int mode) {
  return mode == 0 ? "AUDIO" : mode == 1 ? "MODE1/2352" : "MODE2/2352";
}
inline const char* CueTrackType(const TrackSectors& sectors) {
  return CueTrackType(sectors.mode);
}

// The sectors of track `track` of the disc into the sink, the gap before it
// first, a batch at a time, each made where the sink offers room.
TrackSectors ProduceTrackSectors(DiscSource& disc, int track, SectorSink* sink, TrackProgress* progress);
