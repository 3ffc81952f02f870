// The header of a compressed hunks file (see chd_header.h).
//
// Format notes (offsets in bytes, after the tag "MComprHD", the header length
// and the version at 8 and 12):
//   v5: 16 four codec tags, 32 logical bytes (8), 40 map offset (8),
//       48 metadata offset (8), 56 hunk bytes, 60 unit bytes, 64 raw SHA-1,
//       84 SHA-1, 104 parent SHA-1 (zero when there is no parent).
//   v4: 16 flags (bit 0: has a parent), 20 compression, 24 hunk count,
//       28 logical bytes (8), 36 metadata offset (8), 44 hunk bytes,
//       48 SHA-1, 68 parent SHA-1, 88 raw SHA-1.
//   v3: as v4 up to 44, then 44 MD5, 60 parent MD5, 76 hunk bytes,
//       80 SHA-1, 100 parent SHA-1.
// Version 3 and 4 maps follow the header.
#include "chd_header.h"

#include <cstring>

#include "byte_io.h"

namespace chdread {

namespace {

constexpr char kMagic[8] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'};
// A hunk larger than this is not of a CD (eight frames are 19584 bytes);
// it bounds what one hunk may cost in memory.
constexpr uint32_t kMaxHunkBytes = 1u << 24;
// Twice the frames of the longest CD (99 minutes are 1.09 GB): more is a
// damaged header, and the bound keeps the map of a hostile file small.
constexpr uint64_t kMaxLogicalBytes = uint64_t(2) << 30;

bool ParseV5(const uint8_t* b, ChdHeader* h) {
  for (int i = 0; i < 4; i++) h->codecs[i] = GetU32BE(b + 16 + 4 * i);
  h->logicalBytes = GetU64BE(b + 32);
  h->mapOffset = GetU64BE(b + 40);
  h->metaOffset = GetU64BE(b + 48);
  h->hunkBytes = GetU32BE(b + 56);
  h->unitBytes = GetU32BE(b + 60);
  memcpy(h->rawSha1, b + 64, kSha1Bytes);
  memcpy(h->sha1, b + 84, kSha1Bytes);
  memcpy(h->parentSha1, b + 104, kSha1Bytes);
  static const uint8_t zeros[kSha1Bytes] = {};
  h->hasParent = memcmp(h->parentSha1, zeros, kSha1Bytes) != 0;
  return true;
}

bool ParseV34(const uint8_t* b, ChdHeader* h) {
  const uint32_t flags = GetU32BE(b + 16);
  h->hasParent = (flags & 1) != 0;
  h->v4Compression = GetU32BE(b + 20);
  h->hunkCount = GetU32BE(b + 24);
  h->logicalBytes = GetU64BE(b + 28);
  h->metaOffset = GetU64BE(b + 36);
  if (h->version == 4) {
    h->hunkBytes = GetU32BE(b + 44);
    memcpy(h->sha1, b + 48, kSha1Bytes);
    memcpy(h->parentSha1, b + 68, kSha1Bytes);
    memcpy(h->rawSha1, b + 88, kSha1Bytes);
  } else {
    h->hunkBytes = GetU32BE(b + 76);
    memcpy(h->sha1, b + 80, kSha1Bytes);
    memcpy(h->parentSha1, b + 100, kSha1Bytes);
  }
  h->unitBytes = h->hunkBytes;  // a parent is referred to by whole hunks
  return true;
}

}  // namespace

HeaderStatus ParseChdHeader(const uint8_t* b, size_t size, uint64_t fileBytes, ChdHeader* h,
                            uint32_t* version) {
  *h = ChdHeader{};
  if (size < 16 || memcmp(b, kMagic, sizeof kMagic) != 0) return HeaderStatus::NotChd;
  h->headerBytes = GetU32BE(b + 8);
  h->version = int(GetU32BE(b + 12));
  *version = uint32_t(h->version);
  const uint32_t expected = h->version == 5   ? kHeaderV5Bytes
                            : h->version == 4 ? kHeaderV4Bytes
                            : h->version == 3 ? kHeaderV3Bytes
                                              : 0;
  if (expected == 0) return HeaderStatus::Version;
  if (h->headerBytes != expected || size < expected) return HeaderStatus::Damaged;
  if (h->version == 5)
    ParseV5(b, h);
  else
    ParseV34(b, h);

  if (h->hunkBytes == 0 || h->hunkBytes > kMaxHunkBytes || h->logicalBytes > kMaxLogicalBytes)
    return HeaderStatus::Damaged;
  if (h->unitBytes == 0 || h->unitBytes > h->hunkBytes || h->hunkBytes % h->unitBytes != 0)
    return HeaderStatus::Damaged;
  const uint64_t hunks = (h->logicalBytes + h->hunkBytes - 1) / h->hunkBytes;
  if (h->version == 5)
    h->hunkCount = hunks;
  else if (h->hunkCount != hunks)
    return HeaderStatus::Damaged;
  if (h->version == 5 && (h->mapOffset < expected || h->mapOffset >= fileBytes)) return HeaderStatus::Damaged;
  if (h->metaOffset != 0 && (h->metaOffset < expected || h->metaOffset >= fileBytes))
    return HeaderStatus::Damaged;
  return HeaderStatus::Ok;
}

void CodecName(uint32_t tag, char name[5]) {
  if (tag == 0) {
    memcpy(name, "none", 5);
    return;
  }
  for (int i = 0; i < 4; i++) {
    char c = char(tag >> (24 - 8 * i));
    name[i] = c >= 0x20 && c < 0x7F ? c : '?';
  }
  name[4] = 0;
}

}  // namespace chdread
