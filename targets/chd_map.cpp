// The coded map of a compressed CD image (see chd_map.h).
//
// Format notes. After the 16-byte head (coded length 4, offset of the first
// stored hunk 6, CRC-16 of the plain map 2, bits of a length, bits of a self
// reference, bits of a parent reference, a zero byte) comes one bit stream,
// most significant bit first:
//   1. the code lengths of the 16 kinds, 4 bits each (a length of 1 is
//      written twice: a single 1 announces a run of lengths);
//   2. the kinds of all hunks in that code, where kRleSmall n stands for
//      3 + n more of the kind before it and kRleLarge h l for 19 + 16 h + l;
//   3. per hunk: for a codec its length and CRC-16, for a stored hunk its
//      CRC-16, for a self reference the hunk number (kSelf0 and kSelf1, the
//      last referenced hunk or the one after it, take no bits).
// The codes are canonical with the longest codes numbered first. The
// CRC-16 covers the plain map: 12 bytes per hunk (kind, length, offset,
// CRC-16), as a reader rebuilds it (self references with length and CRC 0).
#include "chd_map.h"

#include <algorithm>
#include <queue>

namespace chd {

namespace {

// Bits into bytes, most significant first.
class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
      current_ = uint8_t(current_ << 1 | (value >> i & 1));
      if (++used_ == 8) {
        bytes_.push_back(current_);
        current_ = 0;
        used_ = 0;
      }
    }
  }
  std::vector<uint8_t> Finish() {
    if (used_ > 0) bytes_.push_back(uint8_t(current_ << (8 - used_)));
    used_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

int BitsFor(uint64_t value) {
  int bits = 0;
  for (; value != 0; value >>= 1) bits++;
  return bits;
}

// Lengths of an unrestricted Huffman code.
std::vector<int> PlainHuffmanLengths(const std::vector<uint32_t>& counts) {
  struct Node {
    uint64_t weight;
    int parent;
  };
  std::vector<Node> nodes;
  using Item = std::pair<uint64_t, int>;  // weight, node
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  std::vector<int> leaf(counts.size(), -1);
  for (size_t s = 0; s < counts.size(); s++)
    if (counts[s] > 0) {
      leaf[s] = int(nodes.size());
      queue.push({counts[s], int(nodes.size())});
      nodes.push_back({counts[s], -1});
    }
  while (queue.size() > 1) {
    Item a = queue.top();
    queue.pop();
    Item b = queue.top();
    queue.pop();
    int joined = int(nodes.size());
    nodes.push_back({a.first + b.first, -1});
    nodes[size_t(a.second)].parent = nodes[size_t(b.second)].parent = joined;
    queue.push({a.first + b.first, joined});
  }
  std::vector<int> lengths(counts.size(), 0);
  for (size_t s = 0; s < counts.size(); s++) {
    if (leaf[s] < 0) continue;
    int depth = 0;
    for (int n = leaf[s]; nodes[size_t(n)].parent >= 0; n = nodes[size_t(n)].parent) depth++;
    lengths[s] = std::max(depth, 1);  // a lone symbol still needs one bit
  }
  return lengths;
}

// Code values as a reader assigns them: per length the codes follow one
// another in symbol order, and the longest lengths take the lowest values.
std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
  uint32_t start[33] = {};
  for (int length : lengths) start[length]++;
  uint32_t next = 0;
  for (int length = 32; length > 0; length--) {
    uint32_t count = start[length];
    start[length] = next;
    next = (next + count) >> 1;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); s++)
    if (lengths[s] > 0) codes[s] = start[lengths[s]]++;
  return codes;
}

// The hunk kinds as the bit stream carries them: self references to the
// last referenced hunk or the one after it in their short forms, runs of one
// kind shortened.
std::vector<uint8_t> CodedKinds(const std::vector<MapEntry>& entries) {
  std::vector<uint8_t> kinds;
  uint64_t lastSelf = 0;
  for (const MapEntry& e : entries) {
    uint8_t kind = e.kind;
    if (kind == kHunkSelf) {
      if (e.offset == lastSelf)
        kind = kSelf0;
      else if (e.offset == lastSelf + 1)
        kind = kSelf1;
      lastSelf = e.offset;
    }
    kinds.push_back(kind);
  }
  std::vector<uint8_t> coded;
  for (size_t i = 0; i < kinds.size();) {
    size_t run = 1;
    while (i + run < kinds.size() && kinds[i + run] == kinds[i]) run++;
    coded.push_back(kinds[i]);  // the first of the run as itself
    for (size_t more = run - 1; more > 0;) {
      if (more < 3) {
        coded.push_back(kinds[i]);
        more--;
      } else if (more <= 3 + 15) {
        coded.insert(coded.end(), {kRleSmall, uint8_t(more - 3)});
        more = 0;
      } else {
        size_t take = std::min<size_t>(more, 3 + 16 + 255);
        coded.insert(coded.end(), {kRleLarge, uint8_t((take - 19) >> 4), uint8_t((take - 19) & 15)});
        more -= take;
      }
    }
    i += run;
  }
  return coded;
}

// The plain map a reader rebuilds, and its CRC-16.
uint16_t PlainMapCrc(const std::vector<MapEntry>& entries) {
  std::vector<uint8_t> plain(entries.size() * kMapEntryBytes);
  uint8_t* at = plain.data();
  for (const MapEntry& e : entries) {
    bool self = e.kind == kHunkSelf;
    at[0] = e.kind;
    PutBE(at + 1, self ? 0 : e.length, 3);
    PutBE(at + 4, e.offset, 6);
    PutBE(at + 10, self ? 0 : e.crc, 2);
    at += kMapEntryBytes;
  }
  return Crc16(plain.data(), plain.size());
}

}  // namespace

std::vector<int> HuffmanLengths(const std::vector<uint32_t>& counts, int maxBits) {
  std::vector<uint32_t> scaled = counts;
  for (;;) {
    std::vector<int> lengths = PlainHuffmanLengths(scaled);
    if (*std::max_element(lengths.begin(), lengths.end()) <= maxBits) return lengths;
    // Too deep: flatten the counts (every used symbol keeps a count) and
    // build again; at equal counts the depth is the least possible.
    for (uint32_t& c : scaled)
      if (c > 0) c = c / 2 + 1;
  }
}

std::vector<uint8_t> EncodeMap(const std::vector<MapEntry>& entries) {
  std::vector<uint8_t> kinds = CodedKinds(entries);
  std::vector<uint32_t> counts(kKindCount, 0);
  for (uint8_t k : kinds) counts[k]++;
  std::vector<int> lengths = HuffmanLengths(counts, kMapMaxCodeBits);
  std::vector<uint32_t> codes = CanonicalCodes(lengths);

  BitWriter bits;
  for (int length : lengths) {
    bits.Put(uint32_t(length), 4);
    if (length == 1) bits.Put(1, 4);
  }
  for (uint8_t k : kinds) bits.Put(codes[k], lengths[k]);

  uint32_t maxLength = 0;
  uint64_t maxSelf = 0, lastSelf = 0, firstOffset = 0;
  bool first = true;
  for (const MapEntry& e : entries) {
    if (e.kind == kHunkSelf) {
      if (e.offset != lastSelf && e.offset != lastSelf + 1) maxSelf = std::max(maxSelf, e.offset);
      lastSelf = e.offset;
      continue;
    }
    if (e.kind != kHunkStored) maxLength = std::max(maxLength, e.length);
    if (first) firstOffset = e.offset;
    first = false;
  }
  const int lengthBits = BitsFor(maxLength), selfBits = BitsFor(maxSelf);
  lastSelf = 0;
  for (const MapEntry& e : entries) {
    if (e.kind == kHunkSelf) {
      if (e.offset != lastSelf && e.offset != lastSelf + 1) bits.Put(uint32_t(e.offset), selfBits);
      lastSelf = e.offset;
      continue;
    }
    if (e.kind != kHunkStored) bits.Put(e.length, lengthBits);
    bits.Put(e.crc, 16);
  }

  std::vector<uint8_t> coded = bits.Finish();
  std::vector<uint8_t> map(kMapHeadBytes);
  PutBE(&map[0], coded.size(), 4);
  PutBE(&map[4], firstOffset, 6);
  PutBE(&map[10], PlainMapCrc(entries), 2);
  map[12] = uint8_t(lengthBits);
  map[13] = uint8_t(selfBits);
  map[14] = 0;  // no parent
  map[15] = 0;
  map.insert(map.end(), coded.begin(), coded.end());
  return map;
}

}  // namespace chd
