// The sectors of another tool's disc image (CUE/BIN, TOC, CloneCD,
// DiscJuggler, Nero, MDS/MDF) as the disc holds them: 2352 bytes each, read
// at random from the files its layout points into. Data sectors stored raw
// are handed out as stored (sub-channel bytes after 2352 dropped); 2048-byte
// blocks get the sync, header, EDC and ECC of a mode-1 sector, 2336-byte
// ones the sync and header, as track_sectors makes them for an image; audio
// is the little-endian PCM of the track (swapped samples turned round, a
// FLAC or MP3 file decoded). A track made of several stretches (or of a
// coded file) is put together once, into a temporary file. A track's kept
// pregap (sound the sheet's files hold before its INDEX 01) is read as the
// sectors before the track's first; an audio file that ends inside a sector
// has that sector filled up with silence. The disc source (disc_source.h)
// of another tool's disc image, as VziSource is of an image. Safe to read
// from several threads at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disc_image.h"
#include "disc_layout.h"
#include "disc_source.h"
#include "mode1_maker.h"
#include "sheet_audio.h"

class LayoutSectors : public DiscSource {
 public:
  // `table`: the track table made of the layout (LayoutTrackTable).
  LayoutSectors(const DiscLayout& layout, std::unique_ptr<DiscImage> table);
  ~LayoutSectors() override;
  LayoutSectors(const LayoutSectors&) = delete;
  LayoutSectors& operator=(const LayoutSectors&) = delete;

  const DiscLayout& layout() const { return layout_; }
  // The CD sector mode of a data track (1, 2), told by the header of its
  // first sector where the file stores one, else by the layout's kind; 0
  // for an audio track.
  int Mode(int track) override { return tracks_[size_t(track)]->mode; }
  const DiscImage& Table() const override { return *table_; }
  bool Read(int track, int64_t first, int64_t count, uint8_t* out, ReadFault* fault) override;
  // Audio is the track's whole length: its stretches were measured in sectors.
  TrackSound Sound(int track) override { return {std::max(table_->tracks[track].length, 0), 0}; }
  int64_t StoredGap(int track) const override { return layout_.tracks[track].pregapStored; }

  // Why sectors could not be had.
  enum class Fault {
    None,
    Short,       // the track's file ends before them
    Unreadable,  // its file cannot be opened or read, or its FLAC or MP3 does not decode
  };
  // Copies `count` sectors of `track` from its sector `first` on (0: the
  // sector at the track's start; from -StoredGap on) into out, 2352 bytes each. False when one
  // cannot be had: *failed is then the first such sector (of the track) and
  // *why the reason; the sectors before it are in out.
  bool ReadSectors(int track, int64_t first, int64_t count, uint8_t* out, int64_t* failed, Fault* why);

 private:
  struct Track {
    int fd = -1;  // the file of its sectors (one raw stretch), or of them put together
    int mode = 0;
    int64_t base = 0;        // byte of its first sector in fd
    bool together = false;   // put together from its stretches (or decoded) before the first read
    bool swap = false;       // samples in fd big-endian
    int64_t available = -1;  // put together: bytes in fd (-1: not yet tried)
    std::mutex decoding;
  };
  bool PutTogether(int track, Track* t);
  bool AppendPiece(const LayoutTrack& L, const LayoutPiece& q, int fd, int64_t* written);
  void Shape(const LayoutTrack& L, const uint8_t* stored, int64_t first, int64_t count, uint8_t* out) const;

  DiscLayout layout_;
  std::unique_ptr<DiscImage> table_;
  std::vector<std::unique_ptr<Track>> tracks_;
  std::mutex audioDecoding_;  // one track's coded stretches at a time: they share audio_
  SheetAudioReader audio_;
  std::unique_ptr<Mode1Maker> mode1_;  // the sectors of 2048-byte blocks
  // The kept pregaps, each as a track of its own that ends where its
  // track starts; null when the disc keeps none.
  std::unique_ptr<LayoutSectors> gaps_;
};
