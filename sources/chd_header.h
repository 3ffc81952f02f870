// The header of a compressed hunks file ("MComprHD"), versions 3, 4 and 5:
// the hunk size, the codecs, where the map and the metadata lie, and the
// SHA-1s that tie a file to its contents and to its parent. Every number in
// the file is big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chdread {

constexpr int kHeaderV3Bytes = 120;
constexpr int kHeaderV4Bytes = 108;
constexpr int kHeaderV5Bytes = 124;
constexpr int kHeaderMaxBytes = kHeaderV5Bytes;
constexpr int kSha1Bytes = 20;

constexpr uint32_t Tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint8_t(s[3]);
}

// Version 3 and 4 name one compression for every hunk.
enum : uint32_t { kV4None = 0, kV4Zlib = 1, kV4ZlibPlus = 2, kV4Av = 3 };

struct ChdHeader {
  int version;                     // 3, 4 or 5
  uint32_t headerBytes;            // where the version 3/4 map begins
  uint32_t codecs[4];              // version 5: codec tags of the hunk kinds 0..3 (0: none)
  uint32_t v4Compression;          // version 3/4: kV4*
  uint64_t logicalBytes;           // the data the hunks hold together
  uint64_t mapOffset;              // version 5: the map
  uint64_t metaOffset;             // the first metadata entry, 0 when none
  uint32_t hunkBytes;              // bytes of each hunk
  uint32_t unitBytes;              // the unit of parent references (a CD frame)
  uint64_t hunkCount;              // hunks, the last one maybe in part beyond logicalBytes
  bool hasParent;                  // the hunks may refer to a parent file
  uint8_t rawSha1[kSha1Bytes];     // of the data alone (version 4 and 5)
  uint8_t sha1[kSha1Bytes];        // of the data and the checksummed metadata
  uint8_t parentSha1[kSha1Bytes];  // the parent's `sha1`
};

// Result of reading a header.
enum class HeaderStatus { Ok, NotChd, Version, Damaged };

// Reads the header from the first bytes of the file (`size` of them, as many
// as there are up to kHeaderMaxBytes). `fileBytes`: the file's size, which
// every offset must fall within. *version is set whenever the tag is right.
HeaderStatus ParseChdHeader(const uint8_t* bytes, size_t size, uint64_t fileBytes, ChdHeader* header,
                            uint32_t* version);

// The codec tag as four characters (a zero tag is "none").
void CodecName(uint32_t tag, char name[5]);

}  // namespace chdread
