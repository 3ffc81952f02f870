// The three CD codecs of a compressed CD image and the choice among them:
// each hunk is stored in whichever codec gives the fewest bytes, or as it is
// when none saves anything.
//
//   cdlz  sector data by LZMA, subcode by deflate
//   cdzl  sector data and subcode by deflate
//   cdfl  sector data by FLAC (16-bit stereo samples, big-endian), subcode
//         by deflate
//
// cdlz and cdzl first drop what a reader can make again: a sector whose sync
// and P/Q parity are right is flagged in a bit map before the data, and its
// sync and parity are compressed as zeros.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chd_format.h"

namespace chd {

// The codecs in the order the header names them (the hunk kinds 0, 1, 2).
constexpr uint32_t kCodecs[] = {kCodecCdLzma, kCodecCdDeflate, kCodecCdFlac};

struct CompressedHunk {
  HunkKind kind = kHunkStored;  // kHunkCodec0..2, or kHunkStored
  std::vector<uint8_t> bytes;   // what the file holds for the hunk
};

// One per thread: the codecs keep their working memory between hunks.
class HunkCompressor {
 public:
  HunkCompressor();
  ~HunkCompressor();
  HunkCompressor(const HunkCompressor&) = delete;
  HunkCompressor& operator=(const HunkCompressor&) = delete;

  // hunk: kHunkBytes of frames as the file stores them. audio: the hunk
  // holds sound, so FLAC is worth a try (on data it never wins).
  void Compress(const uint8_t* hunk, bool audio, CompressedHunk* out);

 private:
  struct Codecs;
  std::unique_ptr<Codecs> codecs_;
};

}  // namespace chd
