// High Compress chunk decoder: a variant of RFC 1951 Deflate.
//
// Format notes (differences from RFC 1951):
//   - one block per chunk, announced by a 4-bit header that must be 3 or 7
//     (both mean "dynamic Huffman"); there is no final-block bit and nothing
//     after the end-of-block code is read;
//   - HDIST has 6 bits and the distance alphabet 64 codes, up to 32768:
//     codes 0-15 are distances 1-16, codes 16-23 carry one extra bit (bases
//     17, 19, ..., 31), and from code 24 on group g = (code - 24) / 4 carries
//     3 + g extra bits with bases 2^(5+g) + 1 + (code mod 4) * 2^(3+g);
//   - the payload is read as little-endian 16-bit words (an odd size is
//     padded with a zero byte) and reads past its end give 1-bits;
//   - the 32 KiB window runs on from chunk to chunk and is never cleared,
//     while the write position restarts at 0 for every chunk: a distance
//     reaching before the chunk's first byte reads what earlier chunks left
//     there. The caller holds it (InflateWindow, one per image).
// Decoding runs on a linear history: the window, then the chunk's bytes
// (see History), so every distance of the alphabet is valid and a match is
// one forward copy. A fast loop runs while the input and the history are far
// from their ends: one branchless word refill per literal group and per
// match, up to four literals per refill, the next symbol's table entry
// looked up while a match is copied, and no bounds checks. A careful loop
// near the ends checks everything.
// Everything else (bit order, code-length alphabet and order, literal/length
// alphabet, canonical codes) is RFC 1951.
//
// Beside its bytes a block reports why it failed, or what else shows it
// damaged though it decodes: its end-of-block code lies before the last
// word of its payload (the header announced more bytes than the coding
// holds) or past it (the 1-bits after the end were needed), or it read a
// window that a damaged block left.
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "chunk_decoders.h"
#include "copy_forward.h"

namespace {

constexpr size_t kWindowBytes = 32768;
constexpr size_t kOutputLimit = 33792;  // 0x8400: what one block may deliver
constexpr int kMaxCodeBits = 15;
constexpr int kMaxLitCodes = 286;
constexpr int kMaxDistCodes = 64;
constexpr int kMaxOverreadBytes = 16;  // 1-bits past the end before the data counts as broken
// Bytes after the end-of-block code that still count as the block's own: an
// encoder that writes its bits in 32-bit words leaves up to 3.
constexpr size_t kMaxPaddingBytes = 3;

// The format's decoder keeps the tables of a block in an arena of 1536
// entries, with roots of 9 bits (literal/length) and 6 bits (distance); a
// block whose tables do not fit there is broken. That limit is counted
// exactly (FormatEntries) before the tables are built. Our own tables have
// wider roots, in an arena of their own that fits any code (ArenaBound):
// 11 and 8 bits send fewer than 2 % of the lookups of real data to a
// subtable, and their roots are built by doubling, in fewer instructions
// per chunk than the narrower ones took entry by entry. (9 and 6 bits
// measured 5-18 % slower; 10 bits for literal/length the same as 11.)
constexpr int kFormatLitRootBits = 9;
constexpr int kFormatDistRootBits = 6;
constexpr int kFormatArenaEntries = 1536;
constexpr int kLenCodeRootBits = 7;  // code-length codes are at most 7 bits: no subtables
constexpr int kLitRootBits = 11;
constexpr int kDistRootBits = 8;
constexpr uint32_t kLitMask = (1u << kLitRootBits) - 1;
constexpr uint32_t kDistMask = (1u << kDistRootBits) - 1;
static_assert(4 * kLitRootBits + kLitRootBits <= 56, "four root literals and a lookup fit into one refill");

// ============================================================ input bitstream

// Bits enter `buf` least significant first. Above its `count` valid bits,
// buf holds either zeros or the stream's next bits, so loading the same
// bytes again is harmless. Refill() guarantees at least 56 valid bits.
//
// Bits per token: a literal/length code takes at most 15 bits, a length's
// extra bits 5, a distance code 15 and its extra bits 12: a match needs at
// most 47. A literal found in the root takes at most kLitRootBits.
struct BitReader {
  const uint8_t* data;   // payload
  size_t size;           // payload bytes
  size_t next = 0;       // index of the next byte to load (may pass size: padding)
  uint64_t buf = 0;      // loaded bits, least significant first
  int count = 0;         // valid bits in buf
  bool overrun = false;  // more than kMaxOverreadBytes of padding consumed

  // Byte i of the stream: the payload, a zero byte completing an odd final
  // word, then 1-bits for ever.
  uint8_t ByteAt(size_t i) const { return i < size ? data[i] : (i == size && (size & 1)) ? 0x00 : 0xFF; }

  // Whole words load without a branch while 8 payload bytes remain at next.
  void RefillFast() {
    uint64_t word;
    memcpy(&word, data + next, 8);  // little-endian hosts only
    buf |= word << count;
    next += size_t(7 - (count >> 3));
    count |= 56;
  }
  void Refill() {
    if (next <= size && size - next >= 8) return RefillFast();
    while (count <= 56) {
      buf |= uint64_t(ByteAt(next++)) << count;
      count += 8;
    }
    if (next > size + 1 + kMaxOverreadBytes + 8) overrun = true;
  }
  uint32_t Take(int n) {
    uint32_t v = uint32_t(buf & ((uint64_t(1) << n) - 1));
    buf >>= n;
    count -= n;
    return v;
  }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the refill loads little-endian words");

// ============================================================ Huffman decoding

// A table entry, 32 bits. One lookup gives what a symbol means and how many
// bits it takes with its extra bits, so a length or distance is
// base + (saved bits below the total >> code bits):
//   bits 0-7    bits consumed in all: code bits + extra bits
//   bits 8-11   code bits alone (the whole code, also in a subtable); a
//               subtable pointer: its index bits
//   bits 12-15  flags below; none for a length, distance or code-length symbol
//   bits 16-31  literal, symbol, base value, or arena index of a subtable
constexpr uint32_t kLiteral = 1u << 12;
constexpr uint32_t kEndOfBlock = 1u << 13;
constexpr uint32_t kSubtable = 1u << 14;
constexpr uint32_t kInvalid = 1u << 15;
constexpr uint32_t kSpecial = kEndOfBlock | kSubtable | kInvalid;  // not a literal and no base

// A leaf by symbol: its flags, value and extra bits, before the code's own
// bits are added when it is placed.
constexpr uint32_t Leaf(uint32_t flags, uint32_t value, uint32_t extra = 0) {
  return flags | (value << 16) | extra;
}
// The leaf placed for a code of `bits` bits.
constexpr uint32_t Placed(uint32_t leaf, uint32_t bits) {
  return leaf + bits + (bits << 8);
}
constexpr uint32_t SubtablePointer(uint32_t at, uint32_t indexBits) {
  return kSubtable | (at << 16) | (indexBits << 8);
}
inline int EntryTotal(uint32_t e) {
  return int(e & 63);  // the low byte, so that a shift by it needs no mask
}
inline int EntryCodeBits(uint32_t e) {
  return int((e >> 8) & 63);  // bits 12-13 are clear where this is asked, and a shift masks to 6 bits
}
inline uint32_t EntryValue(uint32_t e) {
  return e >> 16;
}
inline uint64_t LowBits(uint64_t v, int n) {
  return v & ((uint64_t(1) << n) - 1);
}

constexpr uint32_t kInvalidEntry = kInvalid;
static_assert(kMaxCodeBits + 12 < 64, "code bits and extra bits fit into the low byte's shift");

// Our arena: the root tables and, per subtable of s index bits, at least
// s + 1 codes of the same root prefix (a complete subtree of depth s has
// that many leaves). 2^s / (s + 1) grows with s, so the widest subtables
// bound it: ceil(n / (S + 1)) subtables of 2^S entries, S = 15 - root.
constexpr int ArenaBound(int n, int rootBits) {
  int s = kMaxCodeBits - rootBits;
  return (1 << rootBits) + (n + s) / (s + 1) * (1 << s);
}
constexpr int kArenaEntries =
    ArenaBound(kMaxLitCodes, kLitRootBits) + ArenaBound(kMaxDistCodes, kDistRootBits);
static_assert(kArenaEntries >= (1 << kLenCodeRootBits));

struct Arena {
  uint32_t entries[kArenaEntries];
  int used = 0;
  int Take(int n) {  // index of n fresh entries, or -1 when full
    if (used + n > kArenaEntries) return -1;
    int at = used;
    used += n;
    return at;
  }
};

// Leaf entries by symbol.
struct Alphabets {
  uint32_t lit[288];
  uint32_t dist[kMaxDistCodes];
  uint32_t lenCode[19];
};

Alphabets MakeAlphabets() {
  static const uint16_t lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  Alphabets a{};
  for (uint32_t s = 0; s < 256; s++) a.lit[s] = Leaf(kLiteral, s);
  a.lit[256] = Leaf(kEndOfBlock, 0);
  for (int s = 257; s < 286; s++) a.lit[s] = Leaf(0, lengthBase[s - 257], lengthExtra[s - 257]);
  a.lit[286] = a.lit[287] = kInvalidEntry;
  for (uint32_t c = 0; c < kMaxDistCodes; c++) {
    if (c < 16) {
      a.dist[c] = Leaf(0, c + 1, 0);
    } else if (c < 24) {
      a.dist[c] = Leaf(0, 17 + 2 * (c - 16), 1);
    } else {
      uint32_t g = (c - 24) / 4;
      a.dist[c] = Leaf(0, (1u << (5 + g)) + 1 + (c % 4) * (1u << (3 + g)), 3 + g);
    }
  }
  for (uint32_t s = 0; s < 19; s++) a.lenCode[s] = Leaf(0, s);
  return a;
}

const Alphabets alphabets = MakeAlphabets();

struct ByteReversal {
  uint8_t of[256];
  constexpr ByteReversal() : of() {
    for (int b = 0; b < 256; b++)
      for (int i = 0; i < 8; i++) of[b] |= uint8_t(((b >> i) & 1) << (7 - i));
  }
};
constexpr ByteReversal byteReversal;

// The n low bits of code in reverse order (n <= 16).
inline uint32_t ReverseBits(uint32_t code, int n) {
  uint32_t r = uint32_t(byteReversal.of[code & 255]) << 8 | byteReversal.of[(code >> 8) & 255];
  return r >> (16 - n);
}

// The code lengths of a canonical code (RFC 1951 3.2.2), counted: counts[len]
// codes of each length. Result: the longest length, or -1 when the code is
// empty, over-subscribed or incomplete (a single code of one bit excepted).
int CountLengths(const uint8_t* lengths, int n, int counts[kMaxCodeBits + 1]) {
  for (int len = 0; len <= kMaxCodeBits; len++) counts[len] = 0;
  for (int s = 0; s < n; s++) counts[lengths[s]]++;
  if (counts[0] == n) return -1;
  int left = 1, maxLen = 0;
  for (int len = 1; len <= kMaxCodeBits; len++) {
    left = (left << 1) - counts[len];
    if (left < 0) return -1;  // over-subscribed
    if (counts[len]) maxLen = len;
  }
  if (left > 0 && maxLen != 1) return -1;  // incomplete
  return maxLen;
}

// Index bits of a new subtable that begins with a code of len bits: wide
// enough for every remaining code under the same root prefix (remaining:
// codes of each length not placed yet, this one included).
int SubtableBits(const int* remaining, int len, int rootBits, int maxLen) {
  int subBits = len - rootBits, room = 1 << subBits;
  while (subBits + rootBits < maxLen) {
    room -= remaining[subBits + rootBits];
    if (room <= 0) break;
    subBits++;
    room <<= 1;
  }
  return subBits;
}

// Entries the format's decoder takes for a code's tables with a root of
// rootBits: the root and a subtable per prefix of the longer codes. Codes of
// one prefix follow each other in canonical order, as BuildTable meets them.
int FormatEntries(const int counts[kMaxCodeBits + 1], int maxLen, int rootBits) {
  int entries = 1 << rootBits, remaining[kMaxCodeBits + 1], prefix = -1;
  memcpy(remaining, counts, sizeof remaining);
  uint32_t code = 0;
  for (int len = 1; len <= maxLen; len++, code <<= 1) {
    for (int k = 0; k < counts[len]; k++, code++, remaining[len]--) {
      if (len <= rootBits || int(code >> (len - rootBits)) == prefix) continue;
      prefix = int(code >> (len - rootBits));
      entries += 1 << SubtableBits(remaining, len, rootBits, maxLen);
    }
  }
  return entries;
}

// Builds the lookup table of a code (counted by CountLengths) into the
// arena: a root table indexed by the next rootBits input bits, with
// subtables for longer codes. Result: the root, or null when it does not fit.
//
// The root grows by doubling: the codes of each length are placed into a
// table as wide as that length, and the table is then copied behind itself,
// which repeats every entry for each value of the new high bit. Every
// index ends up covered by its code (or its subtable), as the code is
// complete; only the single one-bit code leaves its other half invalid.
const uint32_t* BuildTable(const uint8_t* lengths, int n, const int counts[kMaxCodeBits + 1], int maxLen,
                           int rootBits, const uint32_t* leaves, Arena* arena) {
  int offsets[kMaxCodeBits + 2] = {};
  for (int len = 1; len <= kMaxCodeBits; len++) offsets[len + 1] = offsets[len] + counts[len];
  uint16_t sorted[288];
  for (int s = 0; s < n; s++)
    if (lengths[s]) sorted[offsets[lengths[s]]++] = uint16_t(s);

  int root = arena->Take(1 << rootBits);
  if (root < 0) return nullptr;
  uint32_t* table = arena->entries + root;
  table[0] = table[1] = kInvalidEntry;
  uint32_t code = 0;
  int at = 0, len = 1;
  for (; len <= rootBits; len++, code <<= 1) {
    for (int k = 0; k < counts[len]; k++, code++)
      table[ReverseBits(code, len)] = Placed(leaves[sorted[at++]], uint32_t(len));
    if (len < rootBits) memcpy(table + (1 << len), table, sizeof(uint32_t) << len);
  }

  int remaining[kMaxCodeBits + 1];
  memcpy(remaining, counts, sizeof remaining);
  int prefix = -1, subBits = 0;
  uint32_t* sub = nullptr;
  for (; len <= maxLen; len++, code <<= 1) {
    for (int k = 0; k < counts[len]; k++, code++, remaining[len]--) {
      uint32_t rev = ReverseBits(code, len);
      if (int(rev & ((1u << rootBits) - 1)) != prefix) {
        prefix = int(rev & ((1u << rootBits) - 1));
        subBits = SubtableBits(remaining, len, rootBits, maxLen);
        int start = arena->Take(1 << subBits);
        if (start < 0) return nullptr;
        sub = arena->entries + start;
        table[prefix] = SubtablePointer(uint32_t(start - root), uint32_t(subBits));
      }
      uint32_t leaf = Placed(leaves[sorted[at++]], uint32_t(len));
      for (int i = int(rev >> rootBits); i < (1 << subBits); i += 1 << (len - rootBits)) sub[i] = leaf;
    }
  }
  return table;
}

// The entry of the next symbol (nothing consumed), from the bits in buf:
// needs 15 valid bits. A subtable lies behind its root, at the pointer's
// index counted from the root's start.
template <int kRootBits>
inline uint32_t Lookup(uint64_t buf, const uint32_t* table) {
  uint32_t e = table[buf & ((1u << kRootBits) - 1)];
  if (e & kSubtable) e = table[EntryValue(e) + LowBits(buf >> kRootBits, EntryCodeBits(e))];
  return e;
}

// Consumes the entry's bits. Result: its value plus its extra bits.
inline uint32_t Consume(BitReader& in, uint32_t e) {
  uint64_t saved = in.buf;
  in.buf >>= EntryTotal(e);
  in.count -= EntryTotal(e);
  return EntryValue(e) + uint32_t(LowBits(saved, EntryTotal(e)) >> EntryCodeBits(e));
}

// ============================================================ block header

struct Codes {
  Arena arena;
  const uint32_t* lit;
  const uint32_t* dist;
};

// Reads HLIT/HDIST/HCLEN, the code-length code and the code lengths, and
// builds the literal/length and distance tables. Result: None, or why not.
ChunkFault ReadDynamicHeader(BitReader& in, Codes* codes) {
  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  in.Refill();
  int nlit = int(in.Take(5)) + 257;
  int ndist = int(in.Take(6)) + 1;
  int nlen = int(in.Take(4)) + 4;
  if (nlit > kMaxLitCodes || ndist > kMaxDistCodes) return ChunkFault::TooManyCodes;

  uint8_t lenLengths[19] = {};
  for (int i = 0; i < nlen; i++) {
    in.Refill();
    lenLengths[order[i]] = uint8_t(in.Take(3));
  }
  codes->arena.used = 0;
  int counts[kMaxCodeBits + 1];
  int maxLen = CountLengths(lenLengths, 19, counts);
  if (maxLen < 0) return ChunkFault::BadLengthCode;
  const uint32_t* lenCode =
      BuildTable(lenLengths, 19, counts, maxLen, kLenCodeRootBits, alphabets.lenCode, &codes->arena);
  if (!lenCode) return ChunkFault::TablesTooLarge;

  uint8_t lengths[kMaxLitCodes + kMaxDistCodes];
  int total = nlit + ndist, i = 0, previous = 0;
  while (i < total) {
    in.Refill();
    if (in.overrun) return ChunkFault::PastPayload;
    int symbol = int(Consume(in, Lookup<kLenCodeRootBits>(in.buf, lenCode))), repeat, value;
    if (symbol < 16) {
      lengths[i++] = uint8_t(symbol);
      previous = symbol;
      continue;
    }
    if (symbol == 16) {
      repeat = 3 + int(in.Take(2));
      value = previous;
    } else if (symbol == 17) {
      repeat = 3 + int(in.Take(3));
      value = previous = 0;
    } else {
      repeat = 11 + int(in.Take(7));
      value = previous = 0;
    }
    if (i + repeat > total) return ChunkFault::BadRepeat;
    memset(lengths + i, value, size_t(repeat));
    i += repeat;
  }

  int distCounts[kMaxCodeBits + 1];
  int litMax = CountLengths(lengths, nlit, counts), distMax = CountLengths(lengths + nlit, ndist, distCounts);
  if (litMax < 0) return ChunkFault::BadLiteralCode;
  if (distMax < 0) return ChunkFault::BadDistanceCode;
  if (FormatEntries(counts, litMax, kFormatLitRootBits) +
          FormatEntries(distCounts, distMax, kFormatDistRootBits) >
      kFormatArenaEntries)
    return ChunkFault::TablesTooLarge;
  codes->arena.used = 0;  // the code-length table is done with
  codes->lit = BuildTable(lengths, nlit, counts, litMax, kLitRootBits, alphabets.lit, &codes->arena);
  codes->dist =
      BuildTable(lengths + nlit, ndist, distCounts, distMax, kDistRootBits, alphabets.dist, &codes->arena);
  return codes->lit && codes->dist ? ChunkFault::None : ChunkFault::TablesTooLarge;
}

// ============================================================ history

// The window followed by the bytes of the chunk being decoded: byte j of the
// history stands for window index j mod 32768, so the window as the format
// keeps it is the newest byte of each index. A chunk of more than 64 KiB
// (only malformed data makes one) slides the history back by 32 KiB at a
// time, which keeps that correspondence.
constexpr size_t kLinearEnd = 3 * kWindowBytes;  // end of the usable history
constexpr size_t kMaxMatch = 258;
constexpr size_t kCopySlack = 32;  // a fast match copy writes up to 31 bytes past its end
static_assert(kCopySlack >= kWideSlack);

static_assert(kWindowBytes == kInflateWindowBytes);
static_assert(sizeof(InflateWindow::history) >= kLinearEnd);
static_assert(kOutputLimit < kLinearEnd - kWindowBytes - kMaxMatch, "the output is complete before a slide");

struct Output {
  uint8_t* history;
  uint8_t* chunkStart;
  uint8_t* start;
  size_t limit;  // min(caller's capacity, 33792)
  size_t written = 0;
  bool delivered = false;

  // The chunk's first bytes, up to the limit, to the caller (once, before
  // the first slide or at the end).
  void Deliver(const uint8_t* out) {
    if (delivered) return;
    size_t n = size_t(out - chunkStart);
    written = n < limit ? n : limit;
    memcpy(start, chunkStart, written);
    delivered = true;
  }
  uint8_t* Slide(uint8_t* out) {
    Deliver(out);
    memmove(history, history + kWindowBytes, size_t(out - chunkStart));
    return out - kWindowBytes;
  }
};

// Makes the history's first 32 KiB the window again after a chunk ending
// at out: the newest byte of each window index.
void SaveWindow(uint8_t* history, const uint8_t* out) {
  size_t end = size_t(out - history), q = end / kWindowBytes, r = end % kWindowBytes;
  if (q >= 2) memcpy(history + r, history + (q - 1) * kWindowBytes + r, kWindowBytes - r);
  memcpy(history, history + q * kWindowBytes, r);
}

// The match copy of the fast loop, writing up to kCopySlack - 1 bytes past
// its end. Most matches reach at least 16 bytes back and are at most 32
// long: two words, no loop. Nearer ones go word by word as the LZ decoder's.
inline void CopyMatch(uint8_t* to, const uint8_t* from, size_t length, size_t distance) {
  if (distance < 16) return CopyForwardWide(to, from, length);
  memcpy(to, from, 16);
  memcpy(to + 16, from + 16, 16);
  if (length <= 32) return;
  uint8_t* const end = to + length;
  to += 32;
  from += 32;
  do {  // each word is read after the bytes it holds were written
    memcpy(to, from, 16);
    to += 16;
    from += 16;
  } while (to < end);
}

}  // namespace

int HighCompressArenaEntries(const uint8_t* lengths, int n, int rootBits) {
  int counts[kMaxCodeBits + 1] = {}, maxLen = 0;
  for (int s = 0; s < n; s++) counts[lengths[s]]++;
  for (int len = 1; len <= kMaxCodeBits; len++)
    if (counts[len]) maxLen = len;
  return FormatEntries(counts, maxLen, rootBits);
}

std::unique_ptr<InflateWindow> NewInflateWindow() {
  return std::make_unique<InflateWindow>();
}

void RestoreInflateWindow(InflateWindow* state, const uint8_t* bytes, bool damaged) {
  memcpy(state->history, bytes, kWindowBytes);
  state->damaged = damaged;
}

namespace {

// What a block that decoded to `bytes` and consumed `bits` of its payload
// says of itself, and the window's damage after it.
ChunkFault BlockEnd(InflateWindow* state, size_t bytes, size_t bits, size_t payloadSize) {
  const size_t words = payloadSize + (payloadSize & 1);  // bytes of whole 16-bit words
  const size_t used = (bits + 7) / 8;
  ChunkFault fault = ChunkFault::None;
  if (used > words)
    fault = ChunkFault::PastPayload;
  else if (payloadSize > used + kMaxPaddingBytes)
    fault = ChunkFault::Trailing;
  else if (state->damaged && state->reach > 0)
    fault = ChunkFault::WindowDamaged;
  if (fault != ChunkFault::None)
    state->damaged = true;
  else if (state->reach == 0 && bytes >= kWindowBytes)
    state->damaged = false;
  return fault;
}

ChunkFault BlockFailed(InflateWindow* state, ChunkFault fault) {
  state->damaged = true;
  return state->fault = fault;
}

}  // namespace

// ============================================================ main routine

int InflateBlock(InflateWindow* state, uint8_t* output, size_t capacity, const uint8_t* payload,
                 size_t payloadSize) {
  uint8_t* const history = state->history;
  uint8_t* const chunkStart = history + kWindowBytes;
  state->reach = 0;
  state->fault = ChunkFault::None;
  BitReader header{payload, payloadSize};
  header.Refill();
  uint32_t type = header.Take(4);
  if (type != 3 && type != 7) return BlockFailed(state, ChunkFault::BadBlockType), 0;
  Codes codes;
  if (ChunkFault f = ReadDynamicHeader(header, &codes); f != ChunkFault::None)
    return BlockFailed(state, f), 0;
  // The symbols are decoded with a reader of their own whose address never
  // leaves this function, so its fields stay in registers across the stores.
  BitReader in = header;
  Output done{history, chunkStart, output, capacity < kOutputLimit ? capacity : kOutputLimit};
  const uint32_t* const lit = codes.lit;
  const uint32_t* const dist = codes.dist;
  uint8_t* out = chunkStart;
  // The lowest history byte a match read from, for state->reach. After a
  // slide (only malformed chunks of over 64 KiB) it may count the chunk's own
  // bytes as window bytes: reach can come out too large, never 0 wrongly.
  const uint8_t* lowest = chunkStart;
  ChunkFault fault = ChunkFault::BadSymbol;  // why a `goto bad` fails the block

  // Fast loop: while two refills can load whole words and the history has
  // room for four literals and the longest match with its copy slack. At the
  // top of an iteration 56 bits are valid and e is the root entry of the
  // next symbol. An iteration takes up to four literals from the root (11
  // bits each, and 11 more for the lookup after them), refills, then takes
  // one match (47 bits at most) and refills again.
  uint8_t* const outFastEnd = history + kLinearEnd - 4 - kMaxMatch - kCopySlack;
  const size_t inFastEnd = payloadSize >= 16 ? payloadSize - 16 : 0;
  if (in.next < inFastEnd) {
    in.RefillFast();
    uint32_t e = lit[in.buf & kLitMask];
    do {
      if (e & kLiteral) {
#pragma GCC unroll 4
        for (int k = 0; k < 4; k++) {
          in.buf >>= EntryTotal(e);
          in.count -= EntryTotal(e);
          *out++ = uint8_t(EntryValue(e));
          e = lit[in.buf & kLitMask];
          if (!(e & kLiteral)) break;
        }
        in.RefillFast();
        if (e & kLiteral) continue;
      }
      if (e & kSpecial) {  // rare: a longer code, the end or nothing valid
        if (e & kSubtable) {
          e = Lookup<kLitRootBits>(in.buf, lit);
          if (e & kLiteral) {
            *out++ = uint8_t(Consume(in, e));
            in.RefillFast();
            e = lit[in.buf & kLitMask];
            continue;
          }
        }
        if (e & kEndOfBlock) {
          Consume(in, e);  // its bits count as the block's own
          goto end;
        }
        if (e & kInvalid) goto bad;
      }
      uint64_t saved = in.buf;
      in.buf >>= EntryTotal(e);
      in.count -= EntryTotal(e);
      size_t length = EntryValue(e) + size_t(LowBits(saved, EntryTotal(e)) >> EntryCodeBits(e));
      uint32_t d = dist[in.buf & kDistMask];
      if (d & kSpecial) {
        d = Lookup<kDistRootBits>(in.buf, dist);
        if (d & kSpecial) goto bad;
      }
      saved = in.buf;
      in.buf >>= EntryTotal(d);
      in.count -= EntryTotal(d);
      size_t distance = EntryValue(d) + size_t(LowBits(saved, EntryTotal(d)) >> EntryCodeBits(d));
      const uint8_t* from = out - distance;
      lowest = from < lowest ? from : lowest;
      in.RefillFast();
      e = lit[in.buf & kLitMask];  // the next symbol's lookup overlaps the copy
      CopyMatch(out, from, length, distance);
      out += length;
    } while (in.next < inFastEnd && out < outFastEnd);
  }

  // Careful loop: near the end of the input (padding counted) or of the history.
  for (;;) {
    in.Refill();
    if (in.overrun) {
      fault = ChunkFault::PastPayload;
      goto bad;
    }
    if (out + kMaxMatch > history + kLinearEnd) out = done.Slide(out);
    uint32_t e = Lookup<kLitRootBits>(in.buf, lit);
    if (e & kLiteral) {
      *out++ = uint8_t(Consume(in, e));
      continue;
    }
    if (e & kSpecial) {
      if (!(e & kEndOfBlock)) goto bad;
      Consume(in, e);
      break;
    }
    size_t length = Consume(in, e);
    uint32_t d = Lookup<kDistRootBits>(in.buf, dist);
    if (d & kSpecial) goto bad;
    const uint8_t* from = out - Consume(in, d);
    lowest = from < lowest ? from : lowest;
    CopyForward(out, from, length);
    out += length;
  }
end:
  done.Deliver(out);
  SaveWindow(history, out);
  state->reach = size_t(chunkStart - lowest);
  state->fault = BlockEnd(state, done.written, in.next * 8 - size_t(in.count), payloadSize);
  return int(done.written);
bad:
  SaveWindow(history, out);  // the bytes decoded before the bad symbol stay in the window
  state->reach = size_t(chunkStart - lowest);
  BlockFailed(state, fault);
  return 0;
}

int DecodeDeflateChunkBytes(InflateWindow* window, CodedChunk* chunk, BlockRun* run) {
  const size_t capacity = size_t(vzi::kBlocksPerChunk) * size_t(run->blockSize);
  run->count = 0;
  if (!chunk->complete) {
    chunk->fault = ChunkFault::CutShort;
    if (!chunk->stored) window->damaged = true;  // what it held is missing from the window
    return 0;
  }
  chunk->fault = ChunkFault::None;
  if (chunk->stored) {
    run->buffer.swap(chunk->bytes);
    run->count = chunk->size / run->blockSize;
    return run->count;
  }
  run->buffer.resize(capacity);  // not cleared: only decoded blocks are handed out
  int n = InflateBlock(window, run->buffer.data(), capacity, chunk->bytes.data(), size_t(chunk->size));
  chunk->fault = window->fault;
  run->count = n / run->blockSize;
  return run->count;
}

int DecodeDeflateChunk(DiscImage* image, BlockRun* run) {
  CodedChunk chunk;
  run->count = 0;
  if (!image->inflateWindow) image->inflateWindow = NewInflateWindow();
  ReadCodedChunk(image, run->blockSize, &chunk);
  int blocks = DecodeDeflateChunkBytes(image->inflateWindow.get(), &chunk, run);
  image->chunkFault = chunk.fault;
  return blocks;
}
