// The CUE sheet -c writes for a disc and the BIN files it names: one BIN
// per track or one for the disc, each track's place in its file and the gap
// that opens it. -c writes this text, the mount shows it: one sheet for
// both, from the track table and the tracks' modes alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DiscSource;

struct CueBinFile {
  struct Part {
    int track;      // index in the disc's tracks
    int64_t gap;    // sectors of the gap before it, which open its part of the file
    int64_t begin;  // its first sector (the gap's) in the file
    int mode;       // data tracks: the CD sector mode; audio: 0
  };
  std::string name;
  std::vector<Part> tracks;  // in disc order
  int64_t sectors = 0;       // in the file
};

struct CueSheet {
  std::vector<CueBinFile> bins;
  std::string text;
};

// The sheet of the disc, its BINs named after `base`.
CueSheet CueSheetOf(DiscSource& disc, const std::string& base, bool singleBin);
