// The CD image in the compressed hunks format, version 5, as emulators load
// it: the numbers and layouts shared by the hunk codecs, the map and the
// writer. Every number in the file is big-endian.
//
// File layout as we write it:
//   header (124 bytes) | compressed hunks, in hunk order, back to back |
//   map (16-byte head + bit stream) | metadata entries (one per track)
//
// A hunk is 8 frames; a frame is one 2352-byte sector followed by its 96
// bytes of subcode (zero here: an image keeps none). Audio samples are stored
// big-endian, as the format's readers expect them.
#pragma once

#include <cstddef>
#include <cstdint>
#include "crc16.h"

namespace chd {

constexpr int kSectorBytes = 2352;                         // one raw CD sector
constexpr int kSubcodeBytes = 96;                          // its subcode
constexpr int kFrameBytes = kSectorBytes + kSubcodeBytes;  // 2448: the unit
constexpr int kFramesPerHunk = 8;
constexpr int kHunkBytes = kFramesPerHunk * kFrameBytes;           // 19584
constexpr int kHunkSectorBytes = kFramesPerHunk * kSectorBytes;    // 18816
constexpr int kHunkSubcodeBytes = kFramesPerHunk * kSubcodeBytes;  // 768
constexpr int kTrackPadding = 4;                                   // every track's frames rounded up to this

// ---- header
constexpr int kHeaderBytes = 124;
constexpr int kVersion = 5;
// Field offsets: tag "MComprHD", length, version, four codec tags, logical
// bytes, map offset, metadata offset, hunk bytes, unit bytes, the SHA-1 of
// the data alone, the SHA-1 of data and metadata, the parent's SHA-1.
constexpr int kHeaderLength = 8, kHeaderVersion = 12, kHeaderCodecs = 16, kHeaderLogicalBytes = 32,
              kHeaderMapOffset = 40, kHeaderMetaOffset = 48, kHeaderHunkBytes = 56, kHeaderUnitBytes = 60,
              kHeaderRawSha1 = 64, kHeaderSha1 = 84, kHeaderParentSha1 = 104;

constexpr uint32_t Tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint8_t(s[3]);
}
constexpr uint32_t kCodecCdLzma = Tag("cdlz");     // sector data LZMA, subcode deflate
constexpr uint32_t kCodecCdDeflate = Tag("cdzl");  // both deflate
constexpr uint32_t kCodecCdFlac = Tag("cdfl");     // sector data FLAC (audio), subcode deflate
constexpr uint32_t kCodecCdZstd = Tag("cdzs");     // both zstd

// The codecs a file is written with. Classic is what chdman writes by
// default and every emulator reads; Zstd decodes faster, but only readers
// of newer releases know it.
enum class CodecSet { Classic, Zstd };  // cdlz,cdzl,cdfl | cdzs,cdfl

// ---- map: the kind of each hunk
enum HunkKind : uint8_t {
  kHunkCodec0 = 0,  // compressed by codec 0..3 of the header
  kHunkCodec1 = 1,
  kHunkCodec2 = 2,
  kHunkCodec3 = 3,
  kHunkStored = 4,  // uncompressed, hunk-bytes long
  kHunkSelf = 5,    // the same as an earlier hunk of this file
  kHunkParent = 6,  // from a parent file (never written here)
  // Only in the map's coded form:
  kRleSmall = 7,  // the previous kind again, 3 + a 4-bit count times
  kRleLarge = 8,  // the previous kind again, 19 + an 8-bit count times
  kSelf0 = 9,     // the same hunk as the last self reference
  kSelf1 = 10,    // the hunk after the last self reference
  kParentSelf = 11,
  kParent0 = 12,
  kParent1 = 13,
  kKindCount = 16,  // the alphabet of the map's Huffman code
};
constexpr int kMapHeadBytes = 16;
constexpr int kMapEntryBytes = 12;  // kind, length (3), offset (6), CRC-16 (2)
constexpr int kMapMaxCodeBits = 8;  // the longest Huffman code a reader accepts

// ---- metadata
constexpr uint32_t kTrackMetaTag = Tag("CHT2");
constexpr int kMetaHeadBytes = 16;       // tag, flags, length (3), next offset (8)
constexpr uint8_t kMetaChecksummed = 1;  // the entry counts in the overall SHA-1

// ---- byte order
inline void PutBE(uint8_t* at, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; i--, value >>= 8) at[i] = uint8_t(value);
}
inline uint64_t GetBE(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; i++) value = value << 8 | at[i];
  return value;
}

}  // namespace chd
