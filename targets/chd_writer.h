// Writes a CD image in the compressed hunks format (version 5) from a disc's
// raw sectors, track after track: hunks compressed on every core while the
// caller makes the next sectors, the map, one track entry per track, and the
// header with the SHA-1 of the data and the SHA-1 of data and track entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chd_format.h"

namespace chd {

enum class TrackType { Mode1, Mode2, Audio };  // raw 2352-byte sectors of that kind

class Writer {
 public:
  // Writes to fd, a new empty file; threads: hunks compressed at once
  // (0: one per processor); codecs: the set hunks are written with. With
  // fd -1 nothing is compressed or written: only the SHA-1s are made, those
  // a file of the same sectors states.
  explicit Writer(int fd, unsigned threads = 0, CodecSet codecs = CodecSet::Classic);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // `count` raw sectors of the current track, in disc order; audio as a CUE
  // sheet's BIN holds it (little-endian samples). False once a write failed.
  bool Put(const uint8_t* sectors, size_t count, TrackType type);
  // Ends the track whose sectors came since the last one: `pregap` of them
  // lie before its index 1. Its frames are filled up to a multiple of 4.
  bool EndTrack(TrackType type, int64_t pregap);
  // Writes the map, the track entries and the header. False when a write
  // failed, or when there is no track.
  bool Finish();

  // errno of the failed write (0: none failed; a disc without tracks).
  int error() const;
  // The SHA-1 of the data and the SHA-1 of data and track entries, as hex,
  // once finished.
  std::string dataSha1() const;
  std::string sha1() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The SHA-1 of data and track entries that a finished file states in its
// header, as hex; "" when the file is no complete CHD of version 5 (cut
// short before its track entries, another version, not a CHD).
std::string StatedSha1(const std::string& path);

}  // namespace chd
