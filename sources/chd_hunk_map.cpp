// The map of a compressed hunks file (see chd_hunk_map.h).
//
// Format notes, version 5 coded map: a 16-byte head (coded bytes 4, offset of
// the first hunk's data 6, CRC-16 of the plain map 2, bits of a length, of a
// self reference, of a parent reference, one zero byte), then bits, most
// significant first:
//   1. the code of the 16 hunk kinds, as HuffmanDecoder::ImportRle reads it;
//   2. each hunk's kind in that code: 0..3 a codec, 4 stored, 5 a copy of an
//      earlier hunk, 6 from the parent, 7 n: the kind before again 3 + n
//      times, 8 h l: again 19 + 16 h + l times, 9 and 10: a copy of the hunk
//      the last copy named or the one after it, 11 the parent's hunk at this
//      hunk's place, 12 and 13: the parent's unit the last parent reference
//      named, or the hunk after it;
//   3. per hunk: for a codec its length and CRC-16, for a stored hunk its
//      CRC-16, for a copy or a parent reference (kinds 5 and 6 only) the
//      number. The data of the codec and stored hunks lies back to back in
//      hunk order from the head's offset.
// The CRC-16 covers the plain map as a reader rebuilds it: 12 bytes per hunk
// (kind 0..6, length 3, offset 6, CRC-16 2; copies and parent references
// with length and CRC zero).
// Version 5 plain map (no codecs): per hunk a 4-byte number n; the hunk lies
// at n times hunk bytes, and 0 means it was never written (the parent's, or
// zeros). Version 3/4 entry, 16 bytes: offset 8, CRC-32 4, length 2 + 1 more
// significant byte, flags (low 4 bits: 1 compressed, 2 stored, 3 mini, 4 copy,
// 5 parent, 6 the second compression; bit 4: no CRC).
#include "chd_hunk_map.h"

#include "byte_io.h"
#include "chd_bits.h"

namespace chdread {

namespace {

enum : uint8_t {
  kCodec3 = 3,
  kStoredKind = 4,
  kSelfKind = 5,
  kParentKind = 6,
  kRleSmall = 7,
  kRleLarge = 8,
  kSelf0 = 9,
  kSelf1 = 10,
  kParentSelf = 11,
  kParent0 = 12,
  kParent1 = 13,
  kKinds = 16,
};
constexpr int kMapHeadBytes = 16;
constexpr int kPlainEntryBytes = 12;
constexpr int kV34EntryBytes = 16;

void PutBE(uint8_t* at, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; i--, value >>= 8) at[i] = uint8_t(value);
}

bool Fail(std::string* why, const char* text) {
  *why = text;
  return false;
}

// The kinds of all hunks, runs and short forms still in place (step 2).
bool ReadKinds(BitReader* bits, const HuffmanDecoder& code, uint64_t hunks, std::vector<uint8_t>* kinds) {
  kinds->resize(size_t(hunks));
  uint8_t last = 0;
  uint64_t repeat = 0;
  for (uint64_t h = 0; h < hunks; h++) {
    if (repeat > 0) {
      (*kinds)[size_t(h)] = last;
      repeat--;
      continue;
    }
    uint32_t kind = code.Decode(bits);
    if (kind == kRleSmall) {
      uint32_t count = code.Decode(bits);
      if (count >= kKinds) return false;
      repeat = 2 + count;
      (*kinds)[size_t(h)] = last;
    } else if (kind == kRleLarge) {
      uint32_t high = code.Decode(bits), low = code.Decode(bits);
      if (high >= kKinds || low >= kKinds) return false;
      repeat = 2 + 16 + (high << 4) + low;
      (*kinds)[size_t(h)] = last;
    } else if (kind <= kParent1) {
      (*kinds)[size_t(h)] = last = uint8_t(kind);
    } else {
      return false;
    }
    if (bits->overrun()) return false;
  }
  return true;
}

bool ReadCodedMap(int fd, ReadAt read, const ChdHeader& h, uint64_t fileBytes, std::vector<HunkEntry>* map,
                  std::string* why) {
  uint8_t head[kMapHeadBytes];
  if (h.mapOffset + kMapHeadBytes > fileBytes || !read(fd, h.mapOffset, head, sizeof head))
    return Fail(why, "the map is cut short");
  const uint64_t codedBytes = GetU32BE(head);
  const uint64_t firstOffset = GetU64BE(head + 4) >> 16;
  const uint16_t mapCrc = uint16_t(GetU16BE(head + 10));
  const int lengthBits = head[12], selfBits = head[13], parentBits = head[14];
  if (lengthBits > 32 || selfBits > 32 || parentBits > 32)
    return Fail(why, "the map's field widths are wrong");
  if (codedBytes > fileBytes - h.mapOffset - kMapHeadBytes) return Fail(why, "the map is cut short");
  std::vector<uint8_t> coded(static_cast<size_t>(codedBytes));
  if (!read(fd, h.mapOffset + kMapHeadBytes, coded.data(), coded.size()))
    return Fail(why, "the map is cut short");

  BitReader bits(coded.data(), coded.size());
  HuffmanDecoder code(kKinds, 8);
  if (!code.ImportRle(&bits)) return Fail(why, "the map's code is damaged");
  std::vector<uint8_t> kinds;
  if (!ReadKinds(&bits, code, h.hunkCount, &kinds)) return Fail(why, "the map's hunk kinds are damaged");

  std::vector<uint8_t> plain(size_t(h.hunkCount) * kPlainEntryBytes);
  map->assign(size_t(h.hunkCount), HunkEntry{});
  uint64_t next = firstOffset, lastSelf = 0, lastParent = 0;
  const uint64_t unitsPerHunk = h.hunkBytes / h.unitBytes;
  for (uint64_t n = 0; n < h.hunkCount; n++) {
    HunkEntry& e = (*map)[size_t(n)];
    uint8_t kind = kinds[size_t(n)];
    switch (kind) {
      case 0:
      case 1:
      case 2:
      case kCodec3:
        if (h.codecs[kind] == 0) return Fail(why, "a hunk names a codec the header does not");
        e = {HunkKind::Codec, kind, true, bits.Read(lengthBits), next, 0};
        e.crc = bits.Read(16);
        next += e.length;
        break;
      case kStoredKind:
        e = {HunkKind::Stored, 0, true, h.hunkBytes, next, bits.Read(16)};
        next += e.length;
        break;
      case kSelfKind:
        lastSelf = bits.Read(selfBits);
        e = {HunkKind::Self, 0, false, 0, lastSelf, 0};
        break;
      case kSelf1:
        lastSelf++;
        [[fallthrough]];
      case kSelf0:
        kind = kSelfKind;
        e = {HunkKind::Self, 0, false, 0, lastSelf, 0};
        break;
      case kParentKind:
        lastParent = bits.Read(parentBits);
        e = {HunkKind::Parent, 0, false, 0, lastParent, 0};
        break;
      case kParentSelf:
        kind = kParentKind;
        lastParent = n * unitsPerHunk;
        e = {HunkKind::Parent, 0, false, 0, lastParent, 0};
        break;
      case kParent1:
        lastParent += unitsPerHunk;
        [[fallthrough]];
      case kParent0:
        kind = kParentKind;
        e = {HunkKind::Parent, 0, false, 0, lastParent, 0};
        break;
      default:
        return Fail(why, "the map's hunk kinds are damaged");
    }
    if (e.kind == HunkKind::Self && e.offset >= n) return Fail(why, "a hunk refers to itself or a later one");
    if (e.kind == HunkKind::Parent && !h.hasParent)
      return Fail(why, "a hunk refers to a parent the header has not");
    if (e.kind == HunkKind::Codec && (e.length == 0 || e.length > 2 * uint64_t(h.hunkBytes)))
      return Fail(why, "a hunk's length is wrong");
    uint8_t* at = &plain[size_t(n) * kPlainEntryBytes];
    at[0] = kind;
    PutBE(at + 1, e.length, 3);
    PutBE(at + 4, e.offset, 6);
    PutBE(at + 10, e.crc, 2);
  }
  if (bits.overrun()) return Fail(why, "the map is cut short");
  if (Crc16(plain.data(), plain.size()) != mapCrc) return Fail(why, "the map's CRC does not match");
  return true;
}

bool ReadPlainMap(int fd, ReadAt read, const ChdHeader& h, uint64_t fileBytes, std::vector<HunkEntry>* map,
                  std::string* why) {
  const uint64_t bytes = h.hunkCount * 4;
  if (bytes > fileBytes - h.mapOffset) return Fail(why, "the map is cut short");
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (!read(fd, h.mapOffset, raw.data(), raw.size())) return Fail(why, "the map is cut short");
  map->resize(size_t(h.hunkCount));
  for (uint64_t n = 0; n < h.hunkCount; n++) {
    uint64_t at = uint64_t(GetU32BE(&raw[size_t(n) * 4])) * h.hunkBytes;
    HunkEntry& e = (*map)[size_t(n)];
    if (at != 0)
      e = {HunkKind::Stored, 0, false, h.hunkBytes, at, 0};
    else if (h.hasParent)
      e = {HunkKind::Parent, 0, false, 0, n * (h.hunkBytes / h.unitBytes), 0};
    else
      e = {HunkKind::Zeros, 0, false, 0, 0, 0};
  }
  return true;
}

bool ReadV34Map(int fd, ReadAt read, const ChdHeader& h, uint64_t fileBytes, std::vector<HunkEntry>* map,
                std::string* why) {
  const uint64_t bytes = h.hunkCount * kV34EntryBytes;
  if (bytes > fileBytes - h.headerBytes) return Fail(why, "the map is cut short");
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (!read(fd, h.headerBytes, raw.data(), raw.size())) return Fail(why, "the map is cut short");
  map->resize(size_t(h.hunkCount));
  for (uint64_t n = 0; n < h.hunkCount; n++) {
    const uint8_t* at = &raw[size_t(n) * kV34EntryBytes];
    const uint64_t offset = GetU64BE(at);
    const uint32_t crc = GetU32BE(at + 8);
    const uint32_t length = GetU16BE(at + 12) | uint32_t(at[14]) << 16;
    const bool crcKnown = (at[15] & 0x10) == 0;
    HunkEntry& e = (*map)[size_t(n)];
    switch (at[15] & 0x0F) {
      case 1:
        if (h.v4Compression != kV4Zlib && h.v4Compression != kV4ZlibPlus)
          return Fail(why, "the hunks' compression is not one of a CD");
        if (length == 0 || length > 2 * uint64_t(h.hunkBytes)) return Fail(why, "a hunk's length is wrong");
        e = {HunkKind::Codec, 0, crcKnown, length, offset, crc};
        break;
      case 2:
        if (length != h.hunkBytes) return Fail(why, "a hunk's length is wrong");
        e = {HunkKind::Stored, 0, crcKnown, length, offset, crc};
        break;
      case 3:
        e = {HunkKind::Mini, 0, crcKnown, 0, offset, crc};
        break;
      case 4:
        if (offset >= n) return Fail(why, "a hunk refers to itself or a later one");
        e = {HunkKind::Self, 0, false, 0, offset, 0};
        break;
      case 5:
        if (!h.hasParent) return Fail(why, "a hunk refers to a parent the header has not");
        e = {HunkKind::Parent, 0, false, 0, offset, 0};
        break;
      default:
        return Fail(why, "a hunk's kind is not known");
    }
  }
  return true;
}

}  // namespace

bool ReadHunkMap(int fd, ReadAt read, const ChdHeader& header, uint64_t fileBytes,
                 std::vector<HunkEntry>* map, std::string* why) {
  if (header.version < 5) return ReadV34Map(fd, read, header, fileBytes, map, why);
  if (header.codecs[0] == 0) return ReadPlainMap(fd, read, header, fileBytes, map, why);
  return ReadCodedMap(fd, read, header, fileBytes, map, why);
}

}  // namespace chdread
