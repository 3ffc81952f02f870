// The three CD codecs of a compressed CD image and the choice among them:
// each hunk is stored in whichever codec gives the fewest bytes, or as it is
// when none saves anything.
//
//   cdlz  sector data by LZMA, subcode by deflate
//   cdzl  sector data and subcode by deflate
//   cdfl  sector data by FLAC (16-bit stereo samples, big-endian), subcode
//         by deflate
//   cdzs  sector data and subcode by zstd (the set cdzs,cdfl)
//
// cdlz, cdzl and cdzs first drop what a reader can make again: a sector whose sync
// and P/Q parity are right is flagged in a bit map before the data, and its
// sync and parity are compressed as zeros.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "chd_format.h"

namespace chd {

// The codecs of a set in the order the header names them (the hunk kinds
// 0, 1, 2, ...; 0 where the set has no more).
constexpr uint32_t kClassicCodecs[4] = {kCodecCdLzma, kCodecCdDeflate, kCodecCdFlac, 0};
constexpr uint32_t kZstdCodecs[4] = {kCodecCdZstd, kCodecCdFlac, 0, 0};
inline const uint32_t* CodecsOf(CodecSet set) {
  return set == CodecSet::Zstd ? kZstdCodecs : kClassicCodecs;
}

struct CompressedHunk {
  HunkKind kind = kHunkStored;  // kHunkCodec0..2 (the set's codec), or kHunkStored
  std::vector<uint8_t> bytes;   // what the file holds for the hunk
};

// One per thread: the codecs keep their working memory between hunks.
class HunkCompressor {
 public:
  explicit HunkCompressor(CodecSet set = CodecSet::Classic);
  ~HunkCompressor();
  HunkCompressor(const HunkCompressor&) = delete;
  HunkCompressor& operator=(const HunkCompressor&) = delete;

  // hunk: kHunkBytes of frames as the file stores them. audio: the hunk
  // holds sound, so FLAC is worth a try (on data it never wins).
  void Compress(const uint8_t* hunk, bool audio, CompressedHunk* out);

 private:
  struct Codecs;
  std::unique_ptr<Codecs> codecs_;
  CodecSet set_;
};

}  // namespace chd
