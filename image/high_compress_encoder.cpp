// High Compress chunk encoder (see high_compress_encoder.h).
//
// Format notes, against RFC 1951: the block starts with 4 bits (3 or 7, both
// a dynamic-Huffman block; we write 3) instead of BFINAL/BTYPE; HDIST is 6
// bits wide and the distance alphabet has 64 codes (16 single distances, 8
// codes of one extra bit, then groups of four codes from 3 extra bits up to
// 12); a chunk holds exactly one block. The payload is read as 16-bit
// little-endian words, so it is padded to an even size. Bit order, the
// literal/length alphabet and the code-length code are RFC 1951's.
//
// The parse is the classic hash-chain LZ77 with lazy matching; the level
// sets how hard it searches. The decoder builds its lookup tables in a fixed
// arena, so the code lengths are checked to fit it before they are used.
#include "high_compress_encoder.h"

#include <algorithm>
#include <cstring>

#include "byte_io.h"
#include "chunk_decoders.h"
#include "match_length.h"

namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
constexpr int kTooFar = 4096;  // a match of 3 this far away costs more than its literals
constexpr int kLitCodes = 286;
constexpr int kDistCodes = 64;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr int kEndOfBlock = 256;
constexpr uint32_t kBlockHeader = 3;

// The decoder's table arena and root widths (lookup tables of one block).
constexpr int kArenaEntries = 1536;
constexpr int kLitRootBits = 9;
constexpr int kDistRootBits = 6;

struct LevelParameters {
  int goodLength;  // a previous match this long: search a quarter of the chain
  int lazyLength;  // lazy: stop looking for a better match; greedy: longest match whose bytes are all hashed
  int niceLength;  // stop searching at a match this long
  int maxChain;    // candidates tried per position
  bool lazy;
};

const LevelParameters kLevels[10] = {
    {0, 0, 0, 0, false},        {4, 4, 8, 4, false},        {4, 5, 16, 8, false},    {4, 6, 32, 32, false},
    {4, 4, 16, 16, true},       {8, 16, 32, 32, true},      {8, 16, 128, 128, true}, {8, 32, 128, 256, true},
    {32, 128, 258, 1024, true}, {32, 258, 258, 4096, true},
};

// ============================================================ alphabets

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

struct LengthTable {
  uint8_t code[kMaxMatch + 1];  // length -> index into kLengthBase
  LengthTable() {
    for (int c = 0; c < 29; c++)
      for (int len = kLengthBase[c]; len <= kMaxMatch && (c == 28 || len < kLengthBase[c + 1]); len++)
        code[len] = uint8_t(c);
  }
};
const LengthTable kLengthCodes;

// Distance d (1..32768): 1..16 one code each; 17..32 two per code (1 extra
// bit); from 33 on group g = 0..9 of four codes covers 2^(5+g)+1 .. 2^(6+g)
// with 3 + g extra bits.
inline int DistanceCode(int d, int* extraBits, int* extraValue) {
  if (d <= 16) {
    *extraBits = 0;
    *extraValue = 0;
    return d - 1;
  }
  if (d <= 32) {
    *extraBits = 1;
    *extraValue = (d - 17) & 1;
    return 16 + (d - 17) / 2;
  }
  int g = 31 - __builtin_clz(uint32_t(d - 1)) - 5;
  int offset = d - 1 - (1 << (5 + g));
  *extraBits = 3 + g;
  *extraValue = offset & ((1 << (3 + g)) - 1);
  return 24 + 4 * g + (offset >> (3 + g));
}

// ============================================================ Huffman codes

// Code lengths for n symbols of the given frequencies, none longer than
// maxBits. At least two symbols get a code (a lone symbol gets a partner),
// so every code is complete, as the decoder requires.
void BuildLengths(const uint32_t* freqIn, int n, int maxBits, uint8_t* lengths) {
  uint32_t freq[kLitCodes];
  memcpy(freq, freqIn, sizeof(uint32_t) * size_t(n));
  int used = 0;
  for (int s = 0; s < n; s++) used += freq[s] != 0;
  for (int s = 0; used < 2 && s < n; s++)
    if (freq[s] == 0) freq[s] = 1, used++;
  uint16_t order[kLitCodes];  // used symbols by ascending frequency
  int m = 0;
  for (int s = 0; s < n; s++)
    if (freq[s]) order[m++] = uint16_t(s);
  std::sort(order, order + m,
            [&](uint16_t a, uint16_t b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });

  // Two-queue Huffman: leaves in order, internal nodes made in order of weight.
  uint64_t weight[2 * kLitCodes];
  int parent[2 * kLitCodes];
  for (int i = 0; i < m; i++) weight[i] = freq[order[i]];
  int leaf = 0, node = m, nextNode = m;
  auto takeSmallest = [&]() {
    if (leaf < m && (node >= nextNode || weight[leaf] <= weight[node])) return leaf++;
    return node++;
  };
  for (; nextNode < 2 * m - 1; nextNode++) {
    int a = takeSmallest(), b = takeSmallest();
    weight[nextNode] = weight[a] + weight[b];
    parent[a] = parent[b] = nextNode;
  }
  int depth[2 * kLitCodes];
  depth[2 * m - 2] = 0;
  for (int i = 2 * m - 3; i >= 0; i--) depth[i] = depth[parent[i]] + 1;

  // Codes per length, longer ones folded into maxBits and the Kraft sum
  // restored by lengthening the deepest code that can take it.
  int count[kLitCodes + 1] = {};
  for (int i = 0; i < m; i++) count[std::min(depth[i], maxBits)]++;
  uint32_t kraft = 0;
  for (int len = 1; len <= maxBits; len++) kraft += uint32_t(count[len]) << (maxBits - len);
  while (kraft > (1u << maxBits)) {
    count[maxBits]--;
    for (int len = maxBits - 1; len > 0; len--)
      if (count[len]) {
        count[len]--;
        count[len + 1] += 2;
        break;
      }
    kraft--;
  }
  memset(lengths, 0, size_t(n));
  int at = 0;  // rarest symbols get the longest codes
  for (int len = maxBits; len >= 1; len--)
    for (int k = 0; k < count[len]; k++) lengths[order[at++]] = uint8_t(len);
}

uint32_t ReverseBits(uint32_t code, int len) {
  uint32_t r = 0;
  for (int i = 0; i < len; i++) r |= ((code >> i) & 1) << (len - 1 - i);
  return r;
}

// Canonical codes (RFC 1951 3.2.2), bit-reversed for writing least
// significant bit first.
void BuildCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  int count[kMaxCodeBits + 1] = {};
  for (int s = 0; s < n; s++) count[lengths[s]]++;
  count[0] = 0;
  uint32_t next[kMaxCodeBits + 2] = {};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeBits; len++) {
    code = (code + uint32_t(count[len - 1])) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; s++)
    codes[s] = lengths[s] ? uint16_t(ReverseBits(next[lengths[s]]++, lengths[s])) : 0;
}

// Arena entries the decoder takes for a code (its table-arena limit).
int ArenaEntries(const uint8_t* lengths, int n, int rootBits) {
  return HighCompressArenaEntries(lengths, n, rootBits);
}

// ============================================================ output bits

class BitSink {
 public:
  explicit BitSink(uint8_t* out) : out_(out) {}
  void Put(uint32_t bits, int n) {  // n <= 32, least significant bit first
    acc_ |= uint64_t(bits) << count_;
    count_ += n;
    if (count_ >= 32) {
      PutU32LE(uint32_t(acc_), out_ + pos_);
      pos_ += 4;
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  size_t Finish() {
    for (; count_ > 0; count_ -= 8, acc_ >>= 8) out_[pos_++] = uint8_t(acc_);
    if (pos_ & 1) out_[pos_++] = 0;  // whole 16-bit words
    return pos_;
  }

 private:
  uint8_t* out_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// ============================================================ parse

uint32_t Hash3(const uint8_t* p) {
  return HashThreeBytes(p, kHashBits);
}

// The text is the window (positions 0..32767, usable only when known)
// followed by the chunk (from 32768 on). A distance reaches at most 32768 back.
class Parser {
 public:
  Parser(HighCompressCoder* e, size_t size)
      : e_(e),
        s_(e->text.data()),
        end_(int(kHighCompressWindowBytes + size)),
        lowest_(e->windowKnown ? 0 : int(kHighCompressWindowBytes)),
        p_(kLevels[e->level]) {}

  void Run() {
    if (!e_->windowKnown || !e_->chainsKnown) {
      std::fill(e_->head.begin(), e_->head.end(), -1);
      for (int pos = lowest_; pos < int(kHighCompressWindowBytes); pos++) Insert(pos);
    }
    if (p_.lazy)
      Lazy();
    else
      Greedy();
  }

 private:
  // Inserts pos and gives the previous newest position of its hash.
  int Insert(int pos) {
    uint32_t h = Hash3(s_ + pos);
    int32_t before = e_->head[h];
    e_->prev[size_t(pos)] = before;
    e_->head[h] = pos;
    return before;
  }

  int Longest(int pos, int candidate, int best, int chain, int* distance) {
    const int limit = std::min(kMaxMatch, end_ - pos);
    const int floor = std::max(lowest_, pos - int(kHighCompressWindowBytes));
    const uint8_t* here = s_ + pos;
    for (int c = candidate; c >= floor && chain-- > 0; c = e_->prev[size_t(c)]) {
      const uint8_t* there = s_ + c;
      if (there[best] != here[best] || there[0] != here[0]) continue;
      int len = MatchLength(there, here, limit);
      if (len > best) {
        best = len;
        *distance = pos - c;
        if (len >= p_.niceLength || len >= limit) break;
      }
    }
    return best;
  }

  void Literal(int pos) { e_->symbols.push_back({0, s_[pos]}); }
  void Match(int length, int distance) { e_->symbols.push_back({uint16_t(length), uint16_t(distance - 1)}); }

  void Greedy() {
    int pos = int(kHighCompressWindowBytes);
    while (pos < end_) {
      int candidate = Insert(pos), distance = 0, length = 0;
      if (end_ - pos >= kMinMatch) length = Longest(pos, candidate, kMinMatch - 1, p_.maxChain, &distance);
      if (length == kMinMatch && distance > kTooFar) length = 0;
      if (length >= kMinMatch) {
        Match(length, distance);
        if (length <= p_.lazyLength)
          for (int k = 1; k < length; k++) Insert(pos + k);
        pos += length;
      } else {
        Literal(pos);
        pos++;
      }
    }
  }

  // A match found at pos - 1 is held back one position: when pos starts a
  // longer one, pos - 1 goes out as a literal instead.
  void Lazy() {
    int pos = int(kHighCompressWindowBytes);
    int prevLength = kMinMatch - 1, prevDistance = 0;
    bool pending = false;
    while (pos < end_) {
      int candidate = Insert(pos), distance = 0, length = kMinMatch - 1;
      if (end_ - pos >= kMinMatch && prevLength < p_.lazyLength) {
        int chain = prevLength >= p_.goodLength ? p_.maxChain >> 2 : p_.maxChain;
        length = Longest(pos, candidate, std::max(prevLength, kMinMatch - 1), chain, &distance);
        if (length <= prevLength) length = kMinMatch - 1;
        if (length == kMinMatch && distance > kTooFar) length = kMinMatch - 1;
      }
      if (prevLength >= kMinMatch && length <= prevLength) {
        Match(prevLength, prevDistance);
        int last = pos - 1 + prevLength;
        for (int k = pos + 1; k < last; k++) Insert(k);
        pos = last;
        pending = false;
        prevLength = kMinMatch - 1;
        continue;
      }
      if (pending) Literal(pos - 1);
      pending = true;
      prevLength = length;
      prevDistance = distance;
      pos++;
    }
    if (pending) Literal(pos - 1);
  }

  HighCompressCoder* e_;
  const uint8_t* s_;
  const int end_, lowest_;
  const LevelParameters& p_;
};

// ============================================================ block

struct BlockCodes {
  uint8_t litLengths[kLitCodes], distLengths[kDistCodes], clLengths[19];
  uint16_t litCodes[kLitCodes], distCodes[kDistCodes], clCodes[19];
  int nlit, ndist, nclen;
  uint16_t rle[kLitCodes + kDistCodes];  // code-length symbol | extra value << 5
  int rleCount;
};

const uint8_t kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const uint8_t kClExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// Runs of code lengths as code-length symbols (16 repeats the previous
// length, 17 and 18 give zeros).
void RunLengths(BlockCodes* b) {
  uint8_t all[kLitCodes + kDistCodes];
  memcpy(all, b->litLengths, size_t(b->nlit));
  memcpy(all + b->nlit, b->distLengths, size_t(b->ndist));
  const int n = b->nlit + b->ndist;
  b->rleCount = 0;
  auto put = [&](int symbol, int extra) { b->rle[b->rleCount++] = uint16_t(symbol | extra << 5); };
  for (int i = 0; i < n;) {
    int run = 1;
    while (i + run < n && all[i + run] == all[i]) run++;
    int v = all[i], left = run;
    if (v == 0) {
      for (; left >= 11; left -= std::min(left, 138)) put(18, std::min(left, 138) - 11);
      if (left >= 3) put(17, left - 3), left = 0;
    } else {
      put(v, 0);
      left--;
      for (; left >= 3; left -= std::min(left, 6)) put(16, std::min(left, 6) - 3);
    }
    for (; left > 0; left--) put(v, 0);
    i += run;
  }
}

void BuildBlockCodes(const HighCompressCoder* e, BlockCodes* b) {
  uint32_t litFreq[kLitCodes] = {}, distFreq[kDistCodes] = {};
  for (const HighCompressSymbol& y : e->symbols) {
    if (y.length == 0) {
      litFreq[y.value]++;
      continue;
    }
    litFreq[257 + kLengthCodes.code[y.length]]++;
    int eb, ev;
    distFreq[DistanceCode(int(y.value) + 1, &eb, &ev)]++;
  }
  litFreq[kEndOfBlock] = 1;
  // Shorter limits until the decoder's arena holds both tables (rare: only
  // very skewed frequencies make codes that long).
  for (int maxBits = kMaxCodeBits;; maxBits--) {
    BuildLengths(litFreq, kLitCodes, maxBits, b->litLengths);
    BuildLengths(distFreq, kDistCodes, maxBits, b->distLengths);
    if (ArenaEntries(b->litLengths, kLitCodes, kLitRootBits) +
            ArenaEntries(b->distLengths, kDistCodes, kDistRootBits) <=
        kArenaEntries)
      break;
  }
  b->nlit = kLitCodes;
  while (b->nlit > 257 && b->litLengths[b->nlit - 1] == 0) b->nlit--;
  b->ndist = kDistCodes;
  while (b->ndist > 1 && b->distLengths[b->ndist - 1] == 0) b->ndist--;
  RunLengths(b);
  uint32_t clFreq[19] = {};
  for (int i = 0; i < b->rleCount; i++) clFreq[b->rle[i] & 31]++;
  BuildLengths(clFreq, 19, kMaxCodeLengthBits, b->clLengths);
  b->nclen = 19;
  while (b->nclen > 4 && b->clLengths[kClOrder[b->nclen - 1]] == 0) b->nclen--;
  BuildCodes(b->litLengths, kLitCodes, b->litCodes);
  BuildCodes(b->distLengths, kDistCodes, b->distCodes);
  BuildCodes(b->clLengths, 19, b->clCodes);
}

size_t PayloadBytes(const HighCompressCoder* e, const BlockCodes& b) {
  uint64_t bits = 4 + 5 + 6 + 4 + 3 * uint64_t(b.nclen);
  for (int i = 0; i < b.rleCount; i++) bits += b.clLengths[b.rle[i] & 31] + kClExtra[b.rle[i] & 31];
  bits += b.litLengths[kEndOfBlock];
  for (const HighCompressSymbol& y : e->symbols) {
    if (y.length == 0) {
      bits += b.litLengths[y.value];
      continue;
    }
    int c = kLengthCodes.code[y.length], eb, ev;
    bits += b.litLengths[257 + c] + kLengthExtra[c];
    bits += b.distLengths[DistanceCode(int(y.value) + 1, &eb, &ev)] + unsigned(eb);
  }
  size_t bytes = size_t((bits + 7) / 8);
  return bytes + (bytes & 1);
}

size_t WriteBlock(const HighCompressCoder* e, const BlockCodes& b, uint8_t* out) {
  BitSink w(out);
  w.Put(kBlockHeader, 4);
  w.Put(uint32_t(b.nlit - 257), 5);
  w.Put(uint32_t(b.ndist - 1), 6);
  w.Put(uint32_t(b.nclen - 4), 4);
  for (int i = 0; i < b.nclen; i++) w.Put(b.clLengths[kClOrder[i]], 3);
  for (int i = 0; i < b.rleCount; i++) {
    int symbol = b.rle[i] & 31;
    w.Put(b.clCodes[symbol], b.clLengths[symbol]);
    if (kClExtra[symbol]) w.Put(uint32_t(b.rle[i] >> 5), kClExtra[symbol]);
  }
  for (const HighCompressSymbol& y : e->symbols) {
    if (y.length == 0) {
      w.Put(b.litCodes[y.value], b.litLengths[y.value]);
      continue;
    }
    int c = kLengthCodes.code[y.length], eb, ev;
    w.Put(b.litCodes[257 + c], b.litLengths[257 + c]);
    if (kLengthExtra[c]) w.Put(uint32_t(y.length - kLengthBase[c]), kLengthExtra[c]);
    int d = DistanceCode(int(y.value) + 1, &eb, &ev);
    w.Put(b.distCodes[d], b.distLengths[d]);
    if (eb) w.Put(uint32_t(ev), eb);
  }
  w.Put(b.litCodes[kEndOfBlock], b.litLengths[kEndOfBlock]);
  return w.Finish();
}

}  // namespace

void StartHighCompressRun(HighCompressCoder* e) {
  e->windowKnown = false;
  e->chainsKnown = false;
  e->chunkPending = false;
}

// The last chunk was stored: the window is as it was, and so are the chains
// once the chunk's positions (all newer than the window's) are taken off.
static void DropPendingChunk(HighCompressCoder* e) {
  e->chunkPending = false;
  if (!e->chainsKnown) return;
  for (int32_t& h : e->head)
    while (h >= int32_t(kHighCompressWindowBytes)) h = e->prev[size_t(h)];
}

size_t EncodeHighCompressPayload(HighCompressCoder* e, const uint8_t* data, size_t size, uint8_t* out,
                                 size_t limit) {
  if (size == 0 || size > kHighCompressWindowBytes) return 0;
  e->level = std::clamp(e->level, kHighCompressMinLevel, kHighCompressMaxLevel);
  e->text.resize(2 * kHighCompressWindowBytes + 16);
  e->head.resize(size_t(1) << kHashBits);
  e->prev.resize(2 * kHighCompressWindowBytes + 16);
  if (e->windowKnown) memcpy(e->text.data(), e->window, kHighCompressWindowBytes);
  memcpy(e->text.data() + kHighCompressWindowBytes, data, size);
  memset(e->text.data() + kHighCompressWindowBytes + size, 0,
         e->text.size() - kHighCompressWindowBytes - size);
  if (e->chunkPending) DropPendingChunk(e);
  e->symbols.clear();
  Parser(e, size).Run();
  e->chunkPending = true;
  BlockCodes codes;
  BuildBlockCodes(e, &codes);
  if (PayloadBytes(e, codes) > limit) return 0;
  return WriteBlock(e, codes, out);
}

void HighCompressChunkWritten(HighCompressCoder* e, const uint8_t* data, size_t size) {
  memcpy(e->window, data, size);
  e->chunkPending = false;
  // Only a full chunk fills the window; after a shorter first one the rest
  // would be what the decoder held before this run, which we do not know.
  if (size != kHighCompressWindowBytes) {
    e->chainsKnown = false;
    return;
  }
  e->windowKnown = true;
  // The chunk's positions become the window's: the chains slide down by a
  // window, and what falls off the bottom ends them.
  const int32_t w = int32_t(kHighCompressWindowBytes);
  for (int32_t& h : e->head) h = h >= w ? h - w : -1;
  for (int32_t p = 0; p < w; p++) {
    int32_t v = e->prev[size_t(p + w)];
    e->prev[size_t(p)] = v >= w ? v - w : -1;
  }
  e->chainsKnown = true;
}
