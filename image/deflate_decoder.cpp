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
// from their ends and checks nothing per byte; a careful loop near the ends
// checks everything.
// Everything else (bit order, code-length alphabet and order, literal/length
// alphabet, canonical codes) is RFC 1951.
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "chunk_decoders.h"
#include "copy_forward.h"

namespace {

constexpr size_t kWindowBytes = 32768;
constexpr size_t kOutputLimit = 33792;  // 0x8400: what one block may deliver
constexpr int kMaxCodeBits = 15;
constexpr int kLenCodeRootBits = 7;  // code-length codes are at most 7 bits: no subtables
constexpr int kMaxLitCodes = 286;
constexpr int kMaxDistCodes = 64;
constexpr int kMaxOverreadBytes = 16;  // 1-bits past the end before the data counts as broken

// The format's decoder keeps the tables of a block in an arena of 1536
// entries, with roots of 9 bits (literal/length) and 6 bits (distance); a
// block whose tables do not fit there is broken. That limit is counted
// exactly (FormatEntries) before the tables are built. Wider roots (11 and
// 8 bits, in an arena of their own) were measured slower: building their
// tables costs more per chunk than the subtable lookups they save.
constexpr int kFormatLitRootBits = 9;
constexpr int kFormatDistRootBits = 6;
constexpr int kFormatArenaEntries = 1536;
constexpr int kLitRootBits = kFormatLitRootBits;
constexpr int kDistRootBits = kFormatDistRootBits;
constexpr int kArenaEntries = kFormatArenaEntries;  // the count guarantees the tables fit

static_assert(kMaxCodeBits - kLitRootBits < 16 && kMaxCodeBits - kDistRootBits < 16,
              "subtable bits fit bits 8-11");

// ============================================================ input bitstream

// Bits enter `buf` least significant first. Refill() guarantees at least 56
// valid bits (count >= 56); a length with its extra bits, a distance code
// and its extra bits need at most 47 (15 + 5 + 15 + 12), so one refill per
// match suffices, and three literal codes (45 bits) fit into one refill.
struct BitReader {
  const uint8_t* data;   // payload
  size_t size;           // payload bytes
  size_t next = 0;       // index of the next byte to load (may pass size: padding)
  uint64_t buf = 0;      // loaded bits, least significant first (above count: anything)
  int count = 0;         // valid bits in buf
  bool overrun = false;  // more than kMaxOverreadBytes of padding consumed

  // Byte i of the stream: the payload, a zero byte completing an odd final
  // word, then 1-bits for ever.
  uint8_t ByteAt(size_t i) const { return i < size ? data[i] : (i == size && (size & 1)) ? 0x00 : 0xFF; }

  // At least 8 payload bytes ahead: a whole word loads without a branch.
  bool FarFromEnd(size_t margin) const { return next <= size && size - next >= margin; }
  void RefillFast() {
    uint64_t word;
    memcpy(&word, data + next, 8);  // little-endian hosts only
    buf |= word << count;
    next += size_t(7 - (count >> 3));
    count |= 56;
  }
  void Refill() {
    if (FarFromEnd(8)) return RefillFast();
    while (count <= 56) {
      buf |= uint64_t(ByteAt(next++)) << count;
      count += 8;
    }
    if (next > size + 1 + kMaxOverreadBytes + 8) overrun = true;
  }
  uint32_t Peek(int n) const { return uint32_t(buf & ((uint64_t(1) << n) - 1)); }
  void Drop(int n) {
    buf >>= n;
    count -= n;
  }
  uint32_t Take(int n) {
    uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the refill loads little-endian words");

// ============================================================ Huffman decoding

// A table entry, 32 bits. One lookup gives what a symbol means and how
// many bits it takes with its extra bits, so a length or distance is
// base + ((saved bits & mask(total)) >> code bits):
//   bits 0-4    bits consumed in all: code bits + extra bits (a subtable
//               pointer: the root bits)
//   bits 8-11   code bits alone; a subtable pointer: its index bits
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
constexpr uint32_t SubtablePointer(uint32_t at, uint32_t indexBits, uint32_t rootBits) {
  return kSubtable | (at << 16) | (indexBits << 8) | rootBits;
}
inline int EntryTotal(uint32_t e) {
  return int(e & 31);
}
inline int EntryCodeBits(uint32_t e) {
  return int((e >> 8) & 15);
}
inline uint32_t EntryValue(uint32_t e) {
  return e >> 16;
}

constexpr uint32_t kInvalidEntry = kInvalid;
static_assert(15 + 12 < 32, "code bits and extra bits fit into bits 0-4");

struct Arena {
  uint32_t entries[kArenaEntries];
  int used = 0;
  int Take(int n) {  // index of n fresh entries, or -1 when full
    if (used + n > kArenaEntries) return -1;
    int at = used;
    used += n;
    for (int i = 0; i < n; i++) entries[at + i] = kInvalidEntry;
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

uint32_t ReverseBits(uint32_t code, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; i++, code >>= 1) r = (r << 1) | (code & 1);
  return r;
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
// arena: a root table of 2^rootBits entries indexed by the next input bits,
// with subtables for longer codes. Result: the root's arena index, or -1
// when it does not fit.
int BuildTable(const uint8_t* lengths, int n, const int counts[kMaxCodeBits + 1], int maxLen, int rootBits,
               const uint32_t* leaves, Arena* arena) {
  int offsets[kMaxCodeBits + 2] = {};
  for (int len = 1; len <= kMaxCodeBits; len++) offsets[len + 1] = offsets[len] + counts[len];
  uint16_t sorted[288];
  for (int s = 0; s < n; s++)
    if (lengths[s]) sorted[offsets[lengths[s]]++] = uint16_t(s);

  const int rootSize = 1 << rootBits;
  int root = arena->Take(rootSize);
  if (root < 0) return -1;
  uint32_t* table = arena->entries;
  int remaining[kMaxCodeBits + 1];
  memcpy(remaining, counts, sizeof remaining);
  uint32_t code = 0;
  int at = 0, prefix = -1, sub = 0, subBits = 0;
  for (int len = 1; len <= maxLen; len++, code <<= 1) {
    for (int k = 0; k < counts[len]; k++, code++, remaining[len]--) {
      uint32_t leaf = leaves[sorted[at++]];
      uint32_t rev = ReverseBits(code, len);
      if (len <= rootBits) {
        for (uint32_t i = rev; i < uint32_t(rootSize); i += 1u << len)
          table[root + i] = Placed(leaf, uint32_t(len));
        continue;
      }
      if (int(rev & (rootSize - 1)) != prefix) {
        prefix = int(rev & (rootSize - 1));
        subBits = SubtableBits(remaining, len, rootBits, maxLen);
        sub = arena->Take(1 << subBits);
        if (sub < 0) return -1;
        table[root + prefix] = SubtablePointer(uint32_t(sub), uint32_t(subBits), uint32_t(rootBits));
      }
      int step = 1 << (len - rootBits);
      for (int i = int(rev >> rootBits); i < (1 << subBits); i += step)
        table[sub + i] = Placed(leaf, uint32_t(len - rootBits));
    }
  }
  return root;
}

// The entry of the next symbol; a subtable's root bits are consumed, the
// symbol's own bits not yet. Needs 15 valid bits.
inline uint32_t Lookup(BitReader& in, const uint32_t* arena, int root, int rootBits) {
  uint32_t e = arena[root + int(in.Peek(rootBits))];
  if (e & kSubtable) {
    in.Drop(EntryTotal(e));
    e = arena[EntryValue(e) + in.Peek(EntryCodeBits(e))];
  }
  return e;
}

// A literal's entry: its bits consumed, its byte.
inline uint8_t TakeLiteral(BitReader& in, uint32_t e) {
  in.Drop(EntryTotal(e));
  return uint8_t(EntryValue(e));
}

// Consumes the entry's bits. Result: its value plus its extra bits.
inline uint32_t Consume(BitReader& in, uint32_t e) {
  uint64_t saved = in.buf;
  int total = EntryTotal(e);
  in.Drop(total);
  return EntryValue(e) + uint32_t((saved & ((uint64_t(1) << total) - 1)) >> EntryCodeBits(e));
}

// ============================================================ block header

struct Codes {
  Arena arena;
  int lit = -1, dist = -1;
};

// Reads HLIT/HDIST/HCLEN, the code-length code and the code lengths, and
// builds the literal/length and distance tables. Result 1 or 0.
int ReadDynamicHeader(BitReader& in, Codes* codes) {
  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  in.Refill();
  int nlit = int(in.Take(5)) + 257;
  int ndist = int(in.Take(6)) + 1;
  int nlen = int(in.Take(4)) + 4;
  if (nlit > kMaxLitCodes || ndist > kMaxDistCodes) return 0;

  uint8_t lenLengths[19] = {};
  for (int i = 0; i < nlen; i++) {
    in.Refill();
    lenLengths[order[i]] = uint8_t(in.Take(3));
  }
  codes->arena.used = 0;
  int counts[kMaxCodeBits + 1];
  int maxLen = CountLengths(lenLengths, 19, counts);
  if (maxLen < 0) return 0;
  int lenRoot =
      BuildTable(lenLengths, 19, counts, maxLen, kLenCodeRootBits, alphabets.lenCode, &codes->arena);
  if (lenRoot < 0) return 0;

  uint8_t lengths[kMaxLitCodes + kMaxDistCodes];
  int total = nlit + ndist, i = 0, previous = 0;
  while (i < total) {
    in.Refill();
    if (in.overrun) return 0;
    int symbol = int(Consume(in, Lookup(in, codes->arena.entries, lenRoot, kLenCodeRootBits))), repeat, value;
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
    if (i + repeat > total) return 0;
    memset(lengths + i, value, size_t(repeat));
    i += repeat;
  }

  int distCounts[kMaxCodeBits + 1];
  int litMax = CountLengths(lengths, nlit, counts), distMax = CountLengths(lengths + nlit, ndist, distCounts);
  if (litMax < 0 || distMax < 0) return 0;
  if (FormatEntries(counts, litMax, kFormatLitRootBits) +
          FormatEntries(distCounts, distMax, kFormatDistRootBits) >
      kFormatArenaEntries)
    return 0;
  codes->arena.used = 0;  // the code-length table is done with
  codes->lit = BuildTable(lengths, nlit, counts, litMax, kLitRootBits, alphabets.lit, &codes->arena);
  codes->dist =
      BuildTable(lengths + nlit, ndist, distCounts, distMax, kDistRootBits, alphabets.dist, &codes->arena);
  return codes->lit >= 0 && codes->dist >= 0;
}

// ============================================================ history

// The window followed by the bytes of the chunk being decoded: byte j of the
// history stands for window index j mod 32768, so the window as the format
// keeps it is the newest byte of each index. A chunk of more than 64 KiB
// (only malformed data makes one) slides the history back by 32 KiB at a
// time, which keeps that correspondence.
constexpr size_t kLinearEnd = 3 * kWindowBytes;  // end of the usable history
constexpr size_t kMaxMatch = 258;
constexpr size_t kWordSlack = kWideSlack;  // a fast copy writes up to 15 bytes past its end

static_assert(kWindowBytes == kInflateWindowBytes);
static_assert(sizeof(InflateWindow::history) >= kLinearEnd + kWordSlack);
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

void RestoreInflateWindow(InflateWindow* state, const uint8_t* bytes) {
  memcpy(state->history, bytes, kWindowBytes);
}

// ============================================================ main routine

int InflateBlock(InflateWindow* state, uint8_t* output, size_t capacity, const uint8_t* payload,
                 size_t payloadSize) {
  uint8_t* const history = state->history;
  uint8_t* const chunkStart = history + kWindowBytes;
  state->reach = 0;
  BitReader header{payload, payloadSize};
  header.Refill();
  uint32_t type = header.Take(4);
  if (type != 3 && type != 7) return 0;
  Codes codes;
  if (!ReadDynamicHeader(header, &codes)) return 0;
  // The symbols are decoded with a reader of their own whose address never
  // leaves this function, so its fields stay in registers across the stores.
  BitReader in = header;
  Output done{history, chunkStart, output, capacity < kOutputLimit ? capacity : kOutputLimit};
  const uint32_t* arena = codes.arena.entries;
  const int lit = codes.lit, dist = codes.dist;
  uint8_t* out = chunkStart;
  // The lowest history byte a match read from, for state->reach. After a
  // slide (only malformed chunks of over 64 KiB) it may count the chunk's own
  // bytes as window bytes: reach can come out too large, never 0 wrongly.
  const uint8_t* lowest = chunkStart;
  uint8_t* const fastEnd = history + kLinearEnd - kMaxMatch - kWordSlack;

  // Fast loop: 16 input bytes ahead (two refills without a check) and room
  // for the longest match with its word overrun.
  while (in.FarFromEnd(16) && out < fastEnd) {
    in.RefillFast();
    uint32_t e = Lookup(in, arena, lit, kLitRootBits);
    if (e & kLiteral) {  // up to three literals on one refill (45 bits)
      *out++ = TakeLiteral(in, e);
      e = Lookup(in, arena, lit, kLitRootBits);
      if (e & kLiteral) {
        *out++ = TakeLiteral(in, e);
        e = Lookup(in, arena, lit, kLitRootBits);
        if (e & kLiteral) {
          *out++ = TakeLiteral(in, e);
          continue;
        }
      }
    }
    if (e & kSpecial) {
      if (!(e & kEndOfBlock)) goto bad;
      goto end;
    }
    if (in.count < 47) in.RefillFast();  // length extra, distance code and its extra: at most 5 + 15 + 12
    size_t length = Consume(in, e);
    uint32_t d = Lookup(in, arena, dist, kDistRootBits);
    if (d & kSpecial) goto bad;
    const uint8_t* from = out - Consume(in, d);
    lowest = from < lowest ? from : lowest;
    CopyForwardWide(out, from, length);
    out += length;
  }

  // Careful loop: near the end of the input (padding counted) or of the history.
  for (;;) {
    in.Refill();
    if (in.overrun) goto bad;
    if (out + kMaxMatch > history + kLinearEnd) out = done.Slide(out);
    uint32_t e = Lookup(in, arena, lit, kLitRootBits);
    if (e & kLiteral) {
      *out++ = TakeLiteral(in, e);
      continue;
    }
    if (e & kSpecial) {
      if (!(e & kEndOfBlock)) goto bad;
      break;
    }
    size_t length = Consume(in, e);
    uint32_t d = Lookup(in, arena, dist, kDistRootBits);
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
  return int(done.written);
bad:
  SaveWindow(history, out);  // the bytes decoded before the bad symbol stay in the window
  state->reach = size_t(chunkStart - lowest);
  return 0;
}

int DecodeDeflateChunkBytes(InflateWindow* window, CodedChunk* chunk, BlockRun* run) {
  const size_t capacity = size_t(vzi::kBlocksPerChunk) * size_t(run->blockSize);
  run->count = 0;
  if (!chunk->complete) return 0;
  if (chunk->stored) {
    run->buffer.swap(chunk->bytes);
    run->count = chunk->size / run->blockSize;
    return run->count;
  }
  run->buffer.resize(capacity);  // not cleared: only decoded blocks are handed out
  int n = InflateBlock(window, run->buffer.data(), capacity, chunk->bytes.data(), size_t(chunk->size));
  run->count = n / run->blockSize;
  return run->count;
}

int DecodeDeflateChunk(DiscImage* image, BlockRun* run) {
  CodedChunk chunk;
  run->count = 0;
  if (!ReadCodedChunk(image, run->blockSize, &chunk)) return 0;
  if (!image->inflateWindow) image->inflateWindow = NewInflateWindow();
  return DecodeDeflateChunkBytes(image->inflateWindow.get(), &chunk, run);
}
