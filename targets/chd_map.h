// The map of a compressed CD image: where each hunk lies and how it is
// stored, in the coded form readers expect (a Huffman-coded, run-length
// coded list of hunk kinds, then each hunk's length, CRC-16 or reference
// in as few bits as the largest value needs).
#pragma once

#include <cstdint>
#include <vector>

#include "chd_format.h"

namespace chd {

// One hunk as the writer placed it.
struct MapEntry {
  HunkKind kind;    // kHunkCodec0..2, kHunkStored or kHunkSelf
  uint32_t length;  // bytes in the file (codecs; hunk bytes when stored)
  uint64_t offset;  // file offset; for kHunkSelf the number of the earlier hunk
  uint16_t crc;     // CRC-16 of the hunk's data (not for kHunkSelf)
};

// The map: 16-byte head and the coded entries. The compressed hunks must lie
// back to back in hunk order from the first one's offset on, as a reader
// finds each hunk's offset by adding up the lengths before it.
std::vector<uint8_t> EncodeMap(const std::vector<MapEntry>& entries);

// The lengths of a Huffman code for the symbol counts, none longer than
// maxBits; every symbol with a count gets a code, the others length 0. The
// code is complete (as the reader requires) whenever two or more symbols
// occur.
std::vector<int> HuffmanLengths(const std::vector<uint32_t>& counts, int maxBits);

}  // namespace chd
