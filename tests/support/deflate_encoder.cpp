/*
 * Codes a chunk as one block with dynamic Huffman codes, in a variant of deflate. EncodeBlock
 * first turns the bytes into literals and matches, then counts them, derives code lengths and
 * codes, and writes header, lengths and symbols through BitWriter. The window and its map of known
 * bytes live on between calls, so chunks must be coded in the order they will be decoded, with
 * StartTrack between tracks. EncodeChunk adds the two-byte header and undoes the window change
 * when it stores the data instead.
 */
#include "deflate_encoder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>

// ---------------------------------------------------------------- bits

void BitWriter::Put(uint32_t value, int n) {
  // At most 7 bits wait here between calls, so even a 32-bit value fits the 64-bit accumulator.
  // The mask drops bits of value above n.
  acc_ |= uint64_t(value & ((uint64_t(1) << n) - 1)) << count_;
  count_ += n;
  while (count_ >= 8) {
    out_.push_back(uint8_t(acc_));
    acc_ >>= 8;
    count_ -= 8;
  }
}

// Put sends the lowest bit first, but a decoder needs the top bit of a code first, so the code is
// reversed: 110 goes in as 011.
void BitWriter::PutCode(uint32_t code, int len) {
  uint32_t rev = 0;
  for (int i = 0; i < len; i++) rev |= ((code >> i) & 1) << (len - 1 - i);
  Put(rev, len);
}

Bytes BitWriter::Finish() {
  if (count_ > 0) out_.push_back(uint8_t(acc_));
  acc_ = 0;
  count_ = 0;
  // An odd byte count gets one zero byte more, since the stream is made of 16-bit words.
  if (out_.size() & 1) out_.push_back(0);
  return out_;
}

// ---------------------------------------------------------------- Huffman

void HuffmanLengths(const std::vector<uint32_t>& freqIn, int maxBits, std::vector<uint8_t>* lengths) {
  // A copy, because the frequencies are halved below when the tree comes out too deep.
  std::vector<uint32_t> freq = freqIn;
  size_t n = freq.size();
  lengths->assign(n, 0);
  std::vector<int> used;
  for (size_t i = 0; i < n; i++)
    if (freq[i]) used.push_back(int(i));
  if (used.empty()) return;
  // A tree of one leaf has depth 0, which would mean an unused symbol, so this case is set by
  // hand.
  if (used.size() == 1) {  // a single code of one bit
    (*lengths)[size_t(used[0])] = 1;
    return;
  }
  for (;;) {
    // Plain Huffman over (weight, node); parents recorded to measure depths.
    std::vector<int> parent(2 * n, -1);
    using Node = std::pair<uint64_t, int>;
    // The smallest weight comes out first; equal weights go by node number, which makes the
    // lengths repeatable.
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
    for (int s : used) heap.push({freq[size_t(s)], s});
    // Leaves are 0 to n - 1 and joined nodes count up from n. There are at most n - 1 joins, so 2
    // * n parents are enough.
    int next = int(n);
    while (heap.size() > 1) {
      Node a = heap.top();
      heap.pop();
      Node b = heap.top();
      heap.pop();
      parent[size_t(a.second)] = parent[size_t(b.second)] = next;
      heap.push({a.first + b.first, next++});
    }
    bool fits = true;
    for (int s : used) {
      int depth = 0;
      // The root keeps parent -1, so the number of steps up to it is the code length.
      for (int p = parent[size_t(s)]; p >= 0; p = parent[size_t(p)]) depth++;
      (*lengths)[size_t(s)] = uint8_t(depth);
      if (depth > maxBits) fits = false;
    }
    if (fits) return;
    // Rounding up keeps every used symbol at 1 or more: 1000 and 1 become 500 and 1. Repeated
    // halving evens the weights out until the tree is nearly balanced, which for 286 symbols means
    // 9 bits at most.
    for (int s : used) freq[size_t(s)] = (freq[size_t(s)] + 1) / 2;  // flatten and retry
  }
}

// Codes of one length are consecutive in symbol order, and each length starts where the shorter
// ones leave off. Lengths 2, 1, 3, 3 give 10, 0, 110, 111. Lengths must be below 16.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  int count[16] = {};
  for (uint8_t l : lengths) count[l]++;
  // Unused symbols have length 0 and must not push the first code up.
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int len = 1; len < 16; len++) {
    code = (code + uint32_t(count[len - 1])) << 1;
    next[len] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); s++)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

// ---------------------------------------------------------------- alphabets

static const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Takes the last base not above the length and puts the rest in extra bits. Length 20 uses base 19
// at index 12, so symbol 269 with value 1 in 2 bits. Lengths below 3 have no code, and 258 has one
// of its own without extra bits.
static int LengthCode(int length, int* extraBits, int* extraValue) {
  int c = 28;
  while (kLengthBase[c] > length) c--;
  if (length == 258) c = 28;
  *extraBits = kLengthExtra[c];
  *extraValue = length - kLengthBase[c];
  return 257 + c;
}

// Distances 1 to 16 have a code each and 17 to 32 share one in pairs; 20 gives code 17 with extra
// bit 1. Above that, each group of doubling size has four codes.
int DistanceCode(int d, int* extraBits, int* extraValue) {
  if (d <= 16) {
    *extraBits = *extraValue = 0;
    return d - 1;
  }
  if (d <= 32) {
    *extraBits = 1;
    *extraValue = (d - 17) & 1;
    return 16 + (d - 17) / 2;
  }
  int g = 0;
  while ((1 << (6 + g)) < d) g++;  // group g covers 2^(5+g)+1 .. 2^(6+g)
  // For d = 100, g is 1 and the offset is 100 - 64 - 1 = 35. With 4 extra bits that is code 24 + 4
  // + 2 = 30, value 3. The largest distance, 32768, gives g = 9 and code 63, the last one.
  int offset = d - (1 << (5 + g)) - 1;
  *extraBits = 3 + g;
  *extraValue = offset & ((1 << (3 + g)) - 1);
  return 24 + 4 * g + (offset >> (3 + g));
}

// ---------------------------------------------------------------- encoder

void HighCompressEncoder::StartTrack() {
  memset(window_, 0, sizeof window_);
  // The zeros in the window do not count as data: a byte can be matched only once it is marked
  // known.
  memset(known_, 0, sizeof known_);
}

namespace {

// A literal leaves dist at -1, which tells the later passes that no distance follows.
struct Symbol {
  uint16_t litLen;  // literal or length symbol
  uint16_t extra;   // length extra value
  uint8_t extraBits;
  int16_t dist = -1;  // distance code or -1
  uint16_t distExtra = 0;
  uint8_t distExtraBits = 0;
};

// Runs of code lengths as code-length symbols (16, 17, 18 with extra bits).
void RunLengthCode(const std::vector<uint8_t>& lengths, std::vector<std::pair<int, int>>* out) {
  for (size_t i = 0; i < lengths.size();) {
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
    int v = lengths[i];
    size_t left = run;
    if (v == 0) {
      // Symbol 18 covers 11 to 138 zeros. A run of 140 gives one 18 with extra value 127, and the
      // two zeros left are written singly.
      while (left >= 11) {
        size_t n = std::min<size_t>(left, 138);
        out->push_back({18, int(n - 11)});
        left -= n;
      }
      if (left >= 3) {
        out->push_back({17, int(left - 3)});
        left = 0;
      }
    } else {
      // Symbol 16 repeats the length before it, so the first one is written out. A run of eight 5s
      // becomes 5, a 16 for six more, and a single 5.
      out->push_back({v, 0});
      left--;
      while (left >= 3) {
        size_t n = std::min<size_t>(left, 6);
        out->push_back({16, int(n - 3)});
        left -= n;
      }
    }
    for (; left > 0; left--) out->push_back({v, 0});
    i += run;
  }
}

}  // namespace

Bytes HighCompressEncoder::EncodeBlock(const uint8_t* data, size_t size, int header) {
  // The decoder sees window byte (pos - d) mod 32768: this chunk's bytes
  // below pos, and what earlier chunks left at and above pos. As one line:
  // S = old window, then the chunk; chunk byte i sits at S[32768 + i].
  const size_t base = 32768;
  std::vector<uint8_t> s(base + size);
  // Chunk bytes are known from the start; window bytes only where an earlier chunk wrote them.
  std::vector<bool> known(base + size, true);
  memcpy(s.data(), window_, base);
  for (size_t i = 0; i < base; i++) known[i] = known_[i];
  memcpy(s.data() + base, data, size);

  std::vector<Symbol> symbols;
  // Hash chains: head holds the newest position for a hash, prev the next older one, and -1 ends
  // the chain.
  std::vector<int> head(1 << 15, -1), prev(s.size(), -1);
  auto hash = [&](size_t p) { return ((s[p] << 10) ^ (s[p + 1] << 5) ^ s[p + 2]) & 0x7FFF; };
  auto insert = [&](size_t p) {
    // A position goes in only when all three hashed bytes exist and are known, so no match can
    // start on unwritten window bytes.
    if (p + 3 <= s.size() && known[p] && known[p + 1] && known[p + 2]) {
      int h = hash(p);
      prev[p] = head[size_t(h)];
      head[size_t(h)] = int(p);
    }
  };
  for (size_t p = 0; p < base; p++) insert(p);
  size_t pos = base;
  while (pos < s.size()) {
    int bestLen = 0, bestDist = 0;
    if (pos + 3 <= s.size()) {
      int tries = 0;
      // Chains run from near to far, so the first distance over 32768 ends the search. The limit
      // of 32 candidates bounds the time on repetitive data.
      for (int c = head[size_t(hash(pos))]; c >= 0 && tries < 32; c = prev[size_t(c)], tries++) {
        int d = int(pos - size_t(c));
        if (d > 32768) break;
        // A match may run past pos into the bytes it produces itself, as a decoder copies byte by
        // byte; a run of one value is a match at distance 1.
        int maxLen = int(std::min<size_t>(258, s.size() - pos)), len = 0;
        while (len < maxLen && known[size_t(c) + len] && s[size_t(c) + len] == s[pos + len]) len++;
        // Only a longer match replaces the best, so the nearest of equal ones wins.
        if (len > bestLen) {
          bestLen = len;
          bestDist = d;
        }
      }
    }
    Symbol sym{};
    // Different bytes can share a hash, so a candidate may match fewer than three bytes; those are
    // coded as literals.
    if (bestLen >= 3) {
      int eb, ev;
      sym.litLen = uint16_t(LengthCode(bestLen, &eb, &ev));
      sym.extraBits = uint8_t(eb);
      sym.extra = uint16_t(ev);
      sym.dist = int16_t(DistanceCode(bestDist, &eb, &ev));
      sym.distExtraBits = uint8_t(eb);
      sym.distExtra = uint16_t(ev);
      longestDistance = std::max(longestDistance, bestDist);
      // Positions inside the match are indexed too, so later data can refer to its middle.
      for (int k = 0; k < bestLen; k++) insert(pos + size_t(k));
      pos += size_t(bestLen);
    } else {
      sym.litLen = s[pos];
      insert(pos);
      pos++;
    }
    symbols.push_back(sym);
  }
  // Symbol 256 ends the block; it also ensures that the literal code is never empty.
  symbols.push_back(Symbol{256, 0, 0});

  // ---- codes
  std::vector<uint32_t> litFreq(286, 0), distFreq(64, 0);
  for (const Symbol& y : symbols) {
    litFreq[y.litLen]++;
    if (y.dist >= 0) distFreq[size_t(y.dist)]++;
  }
  if (std::all_of(distFreq.begin(), distFreq.end(), [](uint32_t f) { return f == 0; }))
    distFreq[0] = 1;  // an all-zero distance code is refused even when unused
  std::vector<uint8_t> litLen, distLen;
  HuffmanLengths(litFreq, 15, &litLen);
  HuffmanLengths(distFreq, 15, &distLen);
  // Trailing zero lengths are not sent. The lower limits 257 and 1 keep the header fields, stored
  // as nlit - 257 and ndist - 1, from going negative.
  int nlit = 286, ndist = 64;
  while (nlit > 257 && litLen[size_t(nlit - 1)] == 0) nlit--;
  while (ndist > 1 && distLen[size_t(ndist - 1)] == 0) ndist--;
  std::vector<uint8_t> all(litLen.begin(), litLen.begin() + nlit);
  all.insert(all.end(), distLen.begin(), distLen.begin() + ndist);
  std::vector<std::pair<int, int>> rle;
  // Both length lists are coded as one, so a run may cross from the literals into the distances.
  RunLengthCode(all, &rle);
  std::vector<uint32_t> clFreq(19, 0);
  for (auto& r : rle) clFreq[size_t(r.first)]++;
  std::vector<uint8_t> clLen;
  // These lengths are written in 3 bits each, hence the limit of 7.
  HuffmanLengths(clFreq, 7, &clLen);
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int nclen = 19;
  while (nclen > 4 && clLen[size_t(order[nclen - 1])] == 0) nclen--;

  // ---- bits
  BitWriter w;
  w.Put(uint32_t(header), 4);
  w.Put(uint32_t(nlit - 257), 5);
  // Six bits, because up to 64 distance codes are stored as 0 to 63.
  w.Put(uint32_t(ndist - 1), 6);
  w.Put(uint32_t(nclen - 4), 4);
  for (int i = 0; i < nclen; i++) w.Put(clLen[size_t(order[i])], 3);
  std::vector<uint32_t> clCode = CanonicalCodes(clLen), litCode = CanonicalCodes(litLen),
                        distCode = CanonicalCodes(distLen);
  static const int rleExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (auto& r : rle) {
    w.PutCode(clCode[size_t(r.first)], clLen[size_t(r.first)]);
    if (rleExtra[r.first]) w.Put(uint32_t(r.second), rleExtra[r.first]);
  }
  for (const Symbol& y : symbols) {
    w.PutCode(litCode[y.litLen], litLen[y.litLen]);
    if (y.extraBits) w.Put(y.extra, y.extraBits);
    if (y.dist >= 0) {
      w.PutCode(distCode[size_t(y.dist)], distLen[size_t(y.dist)]);
      if (y.distExtraBits) w.Put(y.distExtra, y.distExtraBits);
    }
  }

  // ---- the decoder's window after this chunk: bytes at positions mod 32768
  for (size_t i = 0; i < size; i++) {
    window_[i & 32767] = data[i];
    known_[i & 32767] = true;
  }
  return w.Finish();
}

Bytes HighCompressEncoder::EncodeChunk(const uint8_t* data, size_t size, int blockSize, int header,
                                       bool forceStored) {
  Bytes chunk(2);
  uint32_t h = 0;
  bool stored = forceStored;
  if (!stored) {
    // EncodeBlock changes the window even if its result is dropped, so a copy is kept to restore.
    uint8_t savedWindow[32768];
    bool savedKnown[32768];
    memcpy(savedWindow, window_, sizeof window_);
    memcpy(savedKnown, known_, sizeof known_);
    Bytes payload = EncodeBlock(data, size, header);
    // The size must fit the 15 bits below the flag and must be smaller than the data.
    if (payload.size() <= 0x7FFF && payload.size() < size) {
      // The top bit marks a compressed chunk: a payload of 1000 bytes gives 0x83E8.
      h = 0x8000 | uint32_t(payload.size());
      chunk.insert(chunk.end(), payload.begin(), payload.end());
    } else {
      stored = true;  // stored chunks leave the window alone
      memcpy(window_, savedWindow, sizeof window_);
      memcpy(known_, savedKnown, sizeof known_);
    }
  }
  if (stored) {
    // A full stored chunk of 16 * 2048 = 32768 bytes would need the flag bit for its size, so full
    // chunks are written as 0x7FFF. Shorter ones hold their byte count.
    h = size == size_t(16 * blockSize) ? 0x7FFF : uint32_t(size);
    chunk.insert(chunk.end(), data, data + size);
  }
  chunk[0] = uint8_t(h);
  chunk[1] = uint8_t(h >> 8);
  return chunk;
}
