// The map of a compressed hunks file: where each hunk lies and how it is
// stored. Version 5 keeps it coded (Huffman-coded kinds with runs, then each
// hunk's length and CRC-16 or reference in as few bits as needed) or plain
// (one 4-byte hunk number per hunk, no compression); versions 3 and 4 keep a
// 16-byte entry per hunk after the header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chd_header.h"

namespace chdread {

enum class HunkKind : uint8_t {
  Codec,   // compressed by codec `codec` of the header (version 3/4: its compression)
  Stored,  // hunk-bytes as they are at `offset`
  Self,    // the same as the earlier hunk number `offset` of this file
  Parent,  // hunk-bytes of the parent from its unit `offset` on
  Mini,    // version 3/4: the 8 bytes of `offset`, big-endian, repeated
  Zeros,   // version 5 without compression: a hunk never written
};

struct HunkEntry {
  HunkKind kind;
  uint8_t codec;    // Codec: 0..3
  bool crcKnown;    // the file gives a check of the hunk's data
  uint32_t length;  // Codec, Stored: bytes in the file
  uint64_t offset;  // see HunkKind
  uint32_t crc;     // version 5: CRC-16; version 3/4: CRC-32
};

// Reads the map through `read` (offset, bytes, destination; false when the
// file holds fewer). Result false with *why saying what is wrong.
using ReadAt = bool (*)(int fd, uint64_t offset, void* to, size_t bytes);
bool ReadHunkMap(int fd, ReadAt read, const ChdHeader& header, uint64_t fileBytes,
                 std::vector<HunkEntry>* map, std::string* why);

}  // namespace chdread
