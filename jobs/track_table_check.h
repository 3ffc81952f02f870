// The one check of a track table, made before any track is read or
// written: tracks in disc order that do not overlap, places, lengths and
// gaps a CD can have (nothing past 100 minutes), and a first data track
// that holds the 16 blocks of its system area. -v reports each fault as a
// line; every other job refuses the image with the same lines, before it
// writes anything.
#pragma once

#include <string>
#include <vector>

struct DiscImage;

struct TrackTableCheck {
  std::vector<std::string> faults;  // "PATH: track NN ...", in the user's language
  // False when a track's place or length is impossible: no track of the
  // table may be read (its sectors could run into the billions). Tracks
  // that overlap or are out of order can still be read one by one.
  bool tracksReadable = true;
};

TrackTableCheck CheckTrackTableOf(const DiscImage* image, const std::string& shownPath, bool japanese);
