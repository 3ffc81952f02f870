// The hunk codecs of a compressed hunks file, decoding only: the plain ones
// (zlib, lzma, huff, flac, zstd) over a whole hunk, and the CD ones, which
// code the frames' sectors and subcodes apart and drop what a reader can make
// again (cdlz, cdzl, cdzs, cdfl).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "chd_header.h"

namespace chdread {

constexpr uint32_t kCodecZlib = Tag("zlib");
constexpr uint32_t kCodecLzma = Tag("lzma");
constexpr uint32_t kCodecHuff = Tag("huff");
constexpr uint32_t kCodecFlac = Tag("flac");
constexpr uint32_t kCodecZstd = Tag("zstd");
constexpr uint32_t kCodecCdZlib = Tag("cdzl");
constexpr uint32_t kCodecCdLzma = Tag("cdlz");
constexpr uint32_t kCodecCdZstd = Tag("cdzs");
constexpr uint32_t kCodecCdFlac = Tag("cdfl");

constexpr int kCdSectorBytes = 2352;
constexpr int kCdSubcodeBytes = 96;
constexpr int kCdFrameBytes = kCdSectorBytes + kCdSubcodeBytes;  // 2448

// Whether the codec is one this reader decodes.
bool KnownCodec(uint32_t codec);
// Whether it needs hunks of whole CD frames.
bool CdCodec(uint32_t codec);

// The working memory of the codecs: one per thread.
class HunkDecoder {
 public:
  HunkDecoder();
  ~HunkDecoder();
  HunkDecoder(const HunkDecoder&) = delete;
  HunkDecoder& operator=(const HunkDecoder&) = delete;

  // Decodes `size` bytes coded by `codec` into exactly `hunkBytes` at out.
  // false when they do not decode to that.
  bool Decode(uint32_t codec, const uint8_t* data, size_t size, uint8_t* out, uint32_t hunkBytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace chdread
