// A disc's sectors, had in any order: the one way every job that reads a
// disc (-c, --chd, -v, the mount) gets at them, whatever holds the disc (a
// VZI image, another tool's disc image). An implementation turns what it
// holds into the sectors a CD-ROM drive would read: 2352 bytes each, data
// sectors with their sync, header, EDC and ECC, audio as little-endian PCM
// with silence after the sound its file holds. Gaps between tracks are not
// the source's, but for the end of one it stores (StoredGap): the producer
// (track_sectors.h) makes them.
//
// Safe to call from several threads at once. A sector that cannot be had is
// never handed out as anything: the read fails and says which one and why.
#pragma once

#include <cstdint>

#include "chunk_fault.h"

struct DiscImage;

// Why sectors of a track could not be had.
struct ReadFault {
  enum class Why {
    None,
    Short,             // the image file ends before the track does
    Damaged,           // its data does not decode there
    Unreachable,       // the track's data cannot be reached (its stream lies before the reader)
    Changed,           // the image file changed or went away since it was opened
    AudioMissing,      // the track's sound file is not there
    AudioBad,          // it is not CD audio, or its MP3 does not decode
    AudioCut,          // it holds fewer bytes than it did when the disc was opened
    SourceShort,       // another tool's disc image: the track's file ends before the track does
    SourceUnreadable,  // another tool's disc image: the track's file cannot be read or decoded
  };
  Why why = Why::None;
  int64_t block = 0;                     // the track's first sector not had, from its start
  ChunkFault reason = ChunkFault::None;  // Damaged: what showed its chunk damaged, when known
};

// An audio track's sound, once its sectors were read.
struct TrackSound {
  int64_t sectors = 0;      // sectors of sound its file held (silence fills the track after them)
  int mp3FrameSectors = 0;  // an MP3: the sectors one frame lasts (its length was estimated within that)
};

class DiscSource {
 public:
  virtual ~DiscSource() = default;

  // The track table: places, lengths, types, the gaps between tracks, and
  // the path of the disc as messages name it.
  virtual const DiscImage& Table() const = 0;
  // The CD sector mode of a track: 1 or 2 for data, 0 for audio.
  virtual int Mode(int track) = 0;
  // The sectors right before the track's start that the source holds
  // itself (sound a sheet's files keep before an audio track's INDEX 01):
  // the producer reads them as the gap's end instead of making them. 0 when
  // the whole gap is made anew.
  virtual int64_t StoredGap(int /*track*/) const { return 0; }
  // Copies `count` sectors of `track` from its sector `first` on (0: the
  // one at its start; from -StoredGap(track) on) into out, 2352 bytes each.
  // False when one cannot be had: *fault says which (the sectors before it
  // are in out) and why.
  virtual bool Read(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) = 0;
  // The same for the 2048 bytes of user data of a mode-1 track's sectors
  // (its extracted .iso), which need no sync, header, EDC and ECC made. By
  // default cut from the sectors.
  virtual bool ReadUserData(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault);
  // An audio track's sound: known once its sectors were read.
  virtual TrackSound Sound(int track) = 0;
};
