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
//   - the 32 KiB window belongs to the process and is never cleared, while
//     the write position restarts at 0 for every chunk: a distance reaching
//     before the chunk's first byte reads what earlier chunks left there.
// Everything else (bit order, code-length alphabet and order, literal/length
// alphabet, canonical codes) is RFC 1951.
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "chunk_decoders.h"
#include "copy_forward.h"

namespace {

constexpr size_t kWindowBytes = 32768;
constexpr size_t kWindowMask = kWindowBytes - 1;
constexpr size_t kOutputLimit = 33792;  // 0x8400: what one block may deliver
constexpr int kMaxCodeBits = 15;
constexpr int kLitRootBits = 9;
constexpr int kDistRootBits = 6;
constexpr int kLenCodeRootBits = 7;     // code-length codes are at most 7 bits: no subtables
constexpr int kArenaEntries = 1536;     // room for all lookup tables of one block
constexpr int kMaxLitCodes = 286;
constexpr int kMaxDistCodes = 64;
constexpr int kMaxOverreadBytes = 16;   // 1-bits past the end before the data counts as broken

static_assert(kLitRootBits + kDistRootBits <= kMaxCodeBits);
static_assert((1 << kLitRootBits) + (1 << kDistRootBits) < kArenaEntries);

uint8_t window[kWindowBytes];  // persists from chunk to chunk, by the format's design

// ============================================================ input bitstream

// Bits enter `buf` least significant first. Refill() guarantees at least 56
// valid bits (count >= 56); each symbol with its extra bits needs at most 47
// (15 + 5 + 15 + 12), so one refill per symbol suffices.
struct BitReader {
  const uint8_t* data;  // payload
  size_t size;          // payload bytes
  size_t next = 0;      // index of the next byte to load (may pass size: padding)
  uint64_t buf = 0;     // loaded bits, least significant first
  int count = 0;        // valid bits in buf
  bool overrun = false; // more than kMaxOverreadBytes of padding consumed

  // Byte i of the stream: the payload, a zero byte completing an odd final
  // word, then 1-bits for ever.
  uint8_t ByteAt(size_t i) const { return i < size ? data[i] : (i == size && (size & 1)) ? 0x00 : 0xFF; }

  void Refill() {
    if (next <= size && size - next >= 8) {
      uint64_t word;
      memcpy(&word, data + next, 8);  // little-endian hosts only
      buf |= word << count;
      next += size_t(7 - (count >> 3));
      count = (count & 7) | 56;
      return;
    }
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

// A table entry, 32 bits:
//   bits 0-3    code bits this entry consumes
//   bits 4-7    kind
//   bits 8-15   extra bits of a length or distance; index bits of a subtable
//   bits 16-31  literal, symbol, base value, or arena index of a subtable
enum Kind : uint32_t { kLiteral = 0, kBase = 1, kEndOfBlock = 2, kSubtable = 3, kInvalid = 4, kSymbol = 5 };

constexpr uint32_t Entry(Kind kind, uint32_t value, uint32_t extra = 0, uint32_t bits = 0) {
  return bits | (uint32_t(kind) << 4) | (extra << 8) | (value << 16);
}
inline int EntryBits(uint32_t e) { return int(e & 0xF); }
inline Kind EntryKind(uint32_t e) { return Kind((e >> 4) & 0xF); }
inline int EntryExtra(uint32_t e) { return int((e >> 8) & 0xFF); }
inline uint32_t EntryValue(uint32_t e) { return e >> 16; }

constexpr uint32_t kInvalidEntry = Entry(kInvalid, 0);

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

// Leaf entries by symbol (without their bit counts).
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
  for (uint32_t s = 0; s < 256; s++) a.lit[s] = Entry(kLiteral, s);
  a.lit[256] = Entry(kEndOfBlock, 0);
  for (int s = 257; s < 286; s++) a.lit[s] = Entry(kBase, lengthBase[s - 257], lengthExtra[s - 257]);
  a.lit[286] = a.lit[287] = kInvalidEntry;
  for (uint32_t c = 0; c < kMaxDistCodes; c++) {
    if (c < 16) {
      a.dist[c] = Entry(kBase, c + 1, 0);
    } else if (c < 24) {
      a.dist[c] = Entry(kBase, 17 + 2 * (c - 16), 1);
    } else {
      uint32_t g = (c - 24) / 4;
      a.dist[c] = Entry(kBase, (1u << (5 + g)) + 1 + (c % 4) * (1u << (3 + g)), 3 + g);
    }
  }
  for (uint32_t s = 0; s < 19; s++) a.lenCode[s] = Entry(kSymbol, s);
  return a;
}

const Alphabets alphabets = MakeAlphabets();

uint32_t ReverseBits(uint32_t code, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; i++, code >>= 1) r = (r << 1) | (code & 1);
  return r;
}

// Builds the lookup table of a canonical code (RFC 1951 3.2.2) from n code
// lengths into the arena: a root table of 2^rootBits entries indexed by the
// next input bits, with subtables for longer codes. Result: the root's arena
// index, or -1 when the code is empty, over-subscribed, incomplete (a single
// code of one bit excepted) or does not fit.
int BuildTable(const uint8_t* lengths, int n, int rootBits, const uint32_t* leaves, Arena* arena) {
  int counts[kMaxCodeBits + 1] = {};
  for (int s = 0; s < n; s++) counts[lengths[s]]++;
  if (counts[0] == n) return -1;
  int left = 1, maxLen = 0;
  for (int len = 1; len <= kMaxCodeBits; len++) {
    left = (left << 1) - counts[len];
    if (left < 0) return -1;  // over-subscribed
    if (counts[len]) maxLen = len;
  }
  if (left > 0 && maxLen != 1) return -1;  // incomplete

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
        for (uint32_t i = rev; i < uint32_t(rootSize); i += 1u << len) table[root + i] = leaf | uint32_t(len);
        continue;
      }
      if (int(rev & (rootSize - 1)) != prefix) {
        // New subtable: wide enough for every remaining code under this prefix.
        prefix = int(rev & (rootSize - 1));
        subBits = len - rootBits;
        int room = 1 << subBits;
        while (subBits + rootBits < maxLen) {
          room -= remaining[subBits + rootBits];
          if (room <= 0) break;
          subBits++;
          room <<= 1;
        }
        sub = arena->Take(1 << subBits);
        if (sub < 0) return -1;
        table[root + prefix] = Entry(kSubtable, uint32_t(sub), uint32_t(subBits), uint32_t(rootBits));
      }
      int step = 1 << (len - rootBits);
      for (int i = int(rev >> rootBits); i < (1 << subBits); i += step)
        table[sub + i] = leaf | uint32_t(len - rootBits);
    }
  }
  return root;
}

// Looks up the next symbol, consuming its code bits.
inline uint32_t Decode(BitReader& in, const uint32_t* arena, int root, int rootBits) {
  uint32_t e = arena[root + int(in.Peek(rootBits))];
  if (EntryKind(e) == kSubtable) {
    in.Drop(rootBits);
    e = arena[EntryValue(e) + in.Peek(EntryExtra(e))];
  }
  in.Drop(EntryBits(e));
  return e;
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
  int lenRoot = BuildTable(lenLengths, 19, kLenCodeRootBits, alphabets.lenCode, &codes->arena);
  if (lenRoot < 0) return 0;

  uint8_t lengths[kMaxLitCodes + kMaxDistCodes];
  int total = nlit + ndist, i = 0, previous = 0;
  while (i < total) {
    in.Refill();
    if (in.overrun) return 0;
    uint32_t e = Decode(in, codes->arena.entries, lenRoot, kLenCodeRootBits);
    int symbol = int(EntryValue(e)), repeat, value;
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

  codes->arena.used = 0;  // the code-length table is done with
  codes->lit = BuildTable(lengths, nlit, kLitRootBits, alphabets.lit, &codes->arena);
  if (codes->lit < 0) return 0;
  codes->dist = BuildTable(lengths + nlit, ndist, kDistRootBits, alphabets.dist, &codes->arena);
  return codes->dist >= 0;
}

// ============================================================ output

struct Output {
  uint8_t* start;
  size_t limit;    // min(caller's capacity, 33792)
  size_t written = 0;

  void Flush(size_t bytes) {  // window[0, bytes) to the output, dropping what exceeds the limit
    size_t room = limit - written;
    size_t n = bytes < room ? bytes : room;
    memcpy(start + written, window, n);
    written += n;
  }
};

// Copies length bytes from distance back, one at a time in effect, flushing
// whenever the window fills.
inline void CopyMatch(size_t* pos, size_t length, size_t distance, Output* out) {
  size_t p = *pos;
  size_t src = (p - distance) & kWindowMask;
  if (p + length < kWindowBytes && src + length <= kWindowBytes) {
    if (src > p)
      memmove(window + p, window + src, length);  // no byte is read after it was rewritten
    else
      CopyForward(window + p, window + src, length);
    *pos = p + length;
    return;
  }
  for (size_t k = 0; k < length; k++) {
    window[p] = window[src];
    src = (src + 1) & kWindowMask;
    if (++p == kWindowBytes) {
      out->Flush(kWindowBytes);
      p = 0;
    }
  }
  *pos = p;
}

}  // namespace

// ============================================================ main routine

int InflateBlock(uint8_t* output, size_t capacity, const uint8_t* payload, size_t payloadSize) {
  BitReader header{payload, payloadSize};
  Output out{output, capacity < kOutputLimit ? capacity : kOutputLimit};
  header.Refill();
  uint32_t type = header.Take(4);
  if (type != 3 && type != 7) return 0;
  Codes codes;
  if (!ReadDynamicHeader(header, &codes)) return 0;
  // The symbols are decoded with a reader of their own whose address never
  // leaves this function, so its fields stay in registers across the byte
  // stores into the window.
  BitReader in = header;

  const uint32_t* arena = codes.arena.entries;
  size_t pos = 0;
  for (;;) {
    in.Refill();
    if (in.overrun) return 0;
    uint32_t e = Decode(in, arena, codes.lit, kLitRootBits);
    // Runs of literals: another code is decoded without a refill while the
    // buffer still holds the longest one.
    while (EntryKind(e) == kLiteral) {
      window[pos++] = uint8_t(EntryValue(e));
      if (pos == kWindowBytes) {
        out.Flush(kWindowBytes);
        pos = 0;
      }
      if (in.count < kMaxCodeBits) {
        in.Refill();
        if (in.overrun) return 0;
      }
      e = Decode(in, arena, codes.lit, kLitRootBits);
    }
    Kind kind = EntryKind(e);
    if (kind == kEndOfBlock) break;
    if (kind != kBase) return 0;
    if (in.count < 32) in.Refill();  // length extra, distance code and its extra: at most 5 + 15 + 12
    size_t length = EntryValue(e) + in.Take(EntryExtra(e));
    uint32_t d = Decode(in, arena, codes.dist, kDistRootBits);
    if (EntryKind(d) != kBase) return 0;
    size_t distance = EntryValue(d) + in.Take(EntryExtra(d));
    CopyMatch(&pos, length, distance, &out);
  }
  out.Flush(pos);
  return int(out.written);
}

int DecodeDeflateChunk(DiscImage* image, BlockRun* run) {
  const size_t capacity = size_t(vzi::kBlocksPerChunk) * size_t(run->blockSize);
  run->count = 0;
  run->buffer.resize(capacity);
  uint32_t h;
  ReadU16LE(image->file, &h);
  image->position += 2;
  if (!(h & vzi::kChunkCompressedBit)) {
    size_t stored = h == vzi::kStoredFullChunk ? capacity : size_t(h);
    if (stored > capacity) run->buffer.resize(stored);
    size_t got = stored ? fread(run->buffer.data(), 1, stored, image->file) : 0;
    image->position += int64_t(got);
    if (got < stored) return 0;
    run->count = int(got / size_t(run->blockSize));
    return run->count;
  }
  std::vector<uint8_t> payload(h & 0x7FFF);
  size_t got = payload.empty() ? 0 : fread(payload.data(), 1, payload.size(), image->file);
  image->position += int64_t(got);
  if (got < payload.size()) return 0;
  int n = InflateBlock(run->buffer.data(), capacity, payload.data(), payload.size());
  run->count = n / run->blockSize;
  return run->count;
}
