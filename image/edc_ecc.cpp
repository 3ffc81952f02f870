// ECMA-130 EDC and RSPC parity for mode-1 sectors.
//
// EDC (Annex A): CRC with P(x) = (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1)
//   = x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, bits taken least
//   significant first, register starting at zero; 0xD8018001 is the reflected
//   polynomial.
//
// RSPC (Annex B): bytes 12..2247 are 1118 16-bit words, each split into a
// most and a least significant byte plane. Over GF(2^8) with the primitive
// polynomial x^8 + x^4 + x^3 + x^2 + 1 every vector V of n bytes gets two
// parity bytes p0, p1 such that, with N = n + 2,
//   sum V_i + p0 + p1 = 0  and  sum alpha^(N-1-i) V_i + alpha p0 + p1 = 0,
// which gives p0 = (A + B) / (1 + alpha), p1 = A + p0, where A = sum V_i and
// B = sum alpha^(N-1-i) V_i over the data bytes.
//   P: 86 vectors of 24 bytes, columns of the 24 x 43 word matrix (words 0..1031).
//   Q: 52 vectors of 43 bytes, diagonals over words 0..1117 (data and P).
//
// Every exported sector passes through here, so both run near memory speed:
// the EDC folds 16 bytes at a time with carry-less multiplication where the
// processor has it (tables eight bytes at a time elsewhere), and the parity
// runs all vectors of a kind side by side, one byte lane each.
#include "edc_ecc.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VZI_HAVE_CLMUL 1
#endif

namespace {

// ---- EDC

constexpr uint32_t kEdcReflected = 0xD8018001u;
constexpr uint64_t kEdcPolynomial = 0x18001801Bull;  // P(x), bit i the coefficient of x^i

uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// slice[k][b]: the register after byte b followed by k zero bytes.
struct EdcTables {
  uint32_t slice[8][256];
};

EdcTables MakeEdcTables() {
  EdcTables t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t r = i;
    for (int b = 0; b < 8; b++) r = (r >> 1) ^ ((r & 1) ? kEdcReflected : 0);
    t.slice[0][i] = r;
  }
  for (int k = 1; k < 8; k++)
    for (int i = 0; i < 256; i++)
      t.slice[k][i] = (t.slice[k - 1][i] >> 8) ^ t.slice[0][t.slice[k - 1][i] & 0xFF];
  return t;
}

const EdcTables& Edc() {
  static const EdcTables tables = MakeEdcTables();
  return tables;
}

uint32_t EdcByTables(uint32_t crc, const uint8_t* data, int size) {
  const auto& t = Edc().slice;
  for (; size >= 8; data += 8, size -= 8) {
    uint64_t v = LoadLe64(data) ^ crc;
    crc = t[7][v & 0xFF] ^ t[6][(v >> 8) & 0xFF] ^ t[5][(v >> 16) & 0xFF] ^ t[4][(v >> 24) & 0xFF] ^
          t[3][(v >> 32) & 0xFF] ^ t[2][(v >> 40) & 0xFF] ^ t[1][(v >> 48) & 0xFF] ^ t[0][v >> 56];
  }
  for (; size > 0; data++, size--) crc = (crc >> 8) ^ t[0][(crc ^ *data) & 0xFF];
  return crc;
}

#ifdef VZI_HAVE_CLMUL

// Folding. A 16-byte block, read little-endian as a 128-bit value with bit t
// the coefficient of x^(127-t), is a polynomial aligned at its own end; the
// low and high 64-bit halves L and H make it x^64 L + H. Moving it D bits
// further on multiplies it by x^D, and modulo P(x) that is
//   L * (x^(63+D) mod P) * x  +  H * (x^(D-1) mod P) * x,
// where the extra x is what a carry-less product of bit-reversed operands
// gives by itself (it lands one place short). The constants go bit-reversed
// into the top of a 64-bit word. What is left after the last block has the
// same remainder as the data, so its 16 bytes finish through the tables.
uint64_t ReversedXPowerModP(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; i++) {
    r <<= 1;
    if (r >> 32) r ^= kEdcPolynomial;
  }
  uint64_t reversed = 0;
  for (int i = 0; i < 32; i++)
    if (r >> i & 1) reversed |= uint64_t(1) << (63 - i);
  return reversed;
}

struct FoldConstants {
  uint64_t by64[2];  // move 512 bits on: for L, for H
  uint64_t by16[2];  // move 128 bits on
};

const FoldConstants& Fold() {
  static const FoldConstants k = {{ReversedXPowerModP(63 + 512), ReversedXPowerModP(512 - 1)},
                                  {ReversedXPowerModP(63 + 128), ReversedXPowerModP(128 - 1)}};
  return k;
}

__attribute__((target("pclmul,sse2"))) inline __m128i FoldOn(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Needs at least 64 bytes.
__attribute__((target("pclmul,sse2"))) uint32_t EdcByFolding(const uint8_t* data, int size) {
  const FoldConstants& k = Fold();
  auto load = [&](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
  const __m128i by64 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.by64));
  const __m128i by16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.by16));
  __m128i x0 = load(0), x1 = load(16), x2 = load(32), x3 = load(48);
  int at = 64;
  for (; at + 64 <= size; at += 64) {
    x0 = _mm_xor_si128(FoldOn(x0, by64), load(at));
    x1 = _mm_xor_si128(FoldOn(x1, by64), load(at + 16));
    x2 = _mm_xor_si128(FoldOn(x2, by64), load(at + 32));
    x3 = _mm_xor_si128(FoldOn(x3, by64), load(at + 48));
  }
  __m128i x = _mm_xor_si128(FoldOn(x0, by16), x1);
  x = _mm_xor_si128(FoldOn(x, by16), x2);
  x = _mm_xor_si128(FoldOn(x, by16), x3);
  for (; at + 16 <= size; at += 16) x = _mm_xor_si128(FoldOn(x, by16), load(at));
  uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  return EdcByTables(EdcByTables(0, rest, 16), data + at, size - at);
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return can;
}

#endif

// ---- RSPC parity

// 16 byte lanes; the compiler maps them to the processor's vector registers.
typedef uint8_t Lanes __attribute__((vector_size(16)));
typedef int8_t SignedLanes __attribute__((vector_size(16)));

Lanes Load(const uint8_t* p) {
  Lanes v;
  memcpy(&v, p, sizeof v);
  return v;
}

Lanes TimesAlpha(Lanes v) {  // x^8 = x^4 + x^3 + x^2 + 1
  Lanes carry = reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(v) < 0);
  return (v + v) ^ (carry & 0x1D);
}

constexpr uint8_t GfProduct(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  for (; b; b >>= 1) {
    if (b & 1) r ^= a;
    a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
  }
  return r;
}

constexpr uint8_t OverOnePlusAlpha() {  // 1 / (1 + alpha)
  uint8_t c = 1;
  while (GfProduct(c, 3) != 1) c++;
  return c;
}

Lanes TimesOverOnePlusAlpha(Lanes v) {
  constexpr uint8_t c = OverOnePlusAlpha();
  Lanes r = {};
  for (int bit = 0; bit < 8; bit++, v = TimesAlpha(v))
    if (c >> bit & 1) r ^= v;
  return r;
}

// The vectors of one kind, 16 * kGroups of them side by side: byte lane j of
// every row added belongs to vector j.
template <int kGroups>
struct Codewords {
  Lanes sum[kGroups] = {};       // A
  Lanes weighted[kGroups] = {};  // Horner form of B, one alpha short

  void Add(const uint8_t* row) {
    for (int g = 0; g < kGroups; g++) {
      Lanes x = Load(row + 16 * g);
      sum[g] ^= x;
      weighted[g] = TimesAlpha(weighted[g] ^ x);
    }
  }

  // p0 of the first `vectors` vectors to parity, their p1 after them.
  void Finish(uint8_t* parity, int vectors) const {
    uint8_t p0[16 * kGroups], p1[16 * kGroups];
    for (int g = 0; g < kGroups; g++) {
      Lanes first = TimesOverOnePlusAlpha(sum[g] ^ TimesAlpha(weighted[g]));
      Lanes second = first ^ sum[g];
      memcpy(p0 + 16 * g, &first, 16);
      memcpy(p1 + 16 * g, &second, 16);
    }
    memcpy(parity, p0, size_t(vectors));
    memcpy(parity + vectors, p1, size_t(vectors));
  }
};

constexpr int kPVectors = 86, kPLength = 24;
constexpr int kQVectors = 52, kQLength = 43;
constexpr int kQWords = kQVectors * kQLength / 2;  // 1118

// P vector j, byte i, is byte j of row i: the rows are 86 bytes apart. Loads
// run 10 bytes past a row; the last row's end is still inside the sector.
void ComputeP(const uint8_t* sector, uint8_t* parity) {
  Codewords<6> p;
  for (int i = 0; i < kPLength; i++) p.Add(sector + 12 + kPVectors * i);
  p.Finish(parity, kPVectors);
}

// Q diagonal d, byte position i, is word (43 d + 44 i) mod 1118, so the 8
// words from word 43 D + 44 s on are positions s..s+7 of diagonals D..D-7:
// loaded whole they run 8 diagonals side by side (both planes), lane k a
// position ahead of lane k-1. Lanes outside positions 0..42 are masked off,
// and lane k, done k steps before the last, has taken k alpha factors too
// many in its Horner form by then; they come off at the end.
constexpr int kQWordsAtOnce = 8;
constexpr int kQFirstStep = 1 - kQWordsAtOnce, kQSteps = kQLength - kQFirstStep;

struct QMasks {
  Lanes step[kQSteps];         // lanes at positions 0..42 at each step
  Lanes below[kQWordsAtOnce];  // lanes before lane j
};

QMasks MakeQMasks() {
  QMasks m{};
  for (int s = 0; s < kQSteps; s++)
    for (int k = 0; k < kQWordsAtOnce; k++) {
      int position = kQFirstStep + s + k;
      uint8_t on = position >= 0 && position < kQLength ? 0xFF : 0;
      m.step[s][2 * k] = m.step[s][2 * k + 1] = on;
      for (int j = 0; j < kQWordsAtOnce; j++) m.below[j][2 * k] = m.below[j][2 * k + 1] = k < j ? 0xFF : 0;
    }
  return m;
}

Lanes OverAlpha(Lanes v) {
  Lanes low = -(v & 1);
  return (v >> 1) ^ (low & 0x8E);
}

// 8 words from word `at` of the 1118, wrapping to word 0 after the last.
Lanes LoadQWords(const uint8_t* words, int at) {
  if (at + kQWordsAtOnce <= kQWords) return Load(words + 2 * at);
  uint8_t joined[16];
  int before = 2 * (kQWords - at);
  memcpy(joined, words + 2 * at, size_t(before));
  memcpy(joined + before, words, size_t(16 - before));
  return Load(joined);
}

// The four groups of diagonals go through the steps together, so that their
// Horner chains overlap instead of waiting on each other.
void ComputeQ(const uint8_t* sector, uint8_t* parity) {
  static const QMasks masks = MakeQMasks();
  // Lane 0 diagonals 7, 15, 23 and 31 = 5; the last group's lanes 0..5
  // repeat diagonals done before, with the same results.
  constexpr int kGroups = 4;
  static const int kTops[kGroups] = {7, 15, 23, 31};
  const uint8_t* words = sector + 12;
  Lanes sum[kGroups] = {}, weighted[kGroups] = {};
  int at[kGroups];
  for (int g = 0; g < kGroups; g++)
    at[g] = ((43 * kTops[g] + 44 * kQFirstStep) % kQWords + kQWords) % kQWords;
  for (int s = 0; s < kQSteps; s++) {
    for (int g = 0; g < kGroups; g++) {
      Lanes x = LoadQWords(words, at[g]) & masks.step[s];
      sum[g] ^= x;
      weighted[g] = TimesAlpha(weighted[g] ^ x);
      at[g] += 44;
      if (at[g] >= kQWords) at[g] -= kQWords;
    }
  }
  uint8_t p0[kQVectors], p1[kQVectors];
  for (int g = 0; g < kGroups; g++) {
    for (int j = 1; j < kQWordsAtOnce; j++)
      weighted[g] = (weighted[g] & masks.below[j]) | (OverAlpha(weighted[g]) & ~masks.below[j]);
    Lanes first = TimesOverOnePlusAlpha(sum[g] ^ TimesAlpha(weighted[g]));
    Lanes second = first ^ sum[g];
    for (int k = 0; k < kQWordsAtOnce; k++) {
      int d = (kTops[g] - k) % (kQVectors / 2);
      memcpy(p0 + 2 * d, reinterpret_cast<uint8_t*>(&first) + 2 * k, 2);
      memcpy(p1 + 2 * d, reinterpret_cast<uint8_t*>(&second) + 2 * k, 2);
    }
  }
  memcpy(parity, p0, kQVectors);
  memcpy(parity + kQVectors, p1, kQVectors);
}

bool ParityHolds(const uint8_t* sector) {
  uint8_t parity[276];
  ComputeParity(sector, parity);
  return memcmp(parity, sector + kPParityOffset, sizeof parity) == 0;
}

bool EdcHolds(const uint8_t* sector, int from, int to) {
  const uint8_t* stored = sector + to;
  uint32_t edc =
      uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 | uint32_t(stored[3]) << 24;
  return ComputeEdc(sector + from, to - from) == edc;
}

void PutEdc(uint8_t* at, uint32_t edc) {
  for (int i = 0; i < 4; i++) at[i] = uint8_t(edc >> (8 * i));
}

}  // namespace

void ComputeParity(const uint8_t* sector, uint8_t* parity) {
  ComputeP(sector, parity);
  ComputeQ(sector, parity + 172);
}

uint32_t ComputeEdc(const uint8_t* data, int size) {
#ifdef VZI_HAVE_CLMUL
  if (size >= 64 && CanFold()) return EdcByFolding(data, size);
#endif
  return EdcByTables(0, data, size);
}

uint32_t ComputeEdcByTables(const uint8_t* data, int size) {
  return EdcByTables(0, data, size);
}

void FillMode1Tail(uint8_t* sector) {
  PutEdc(sector + kEdcOffset, ComputeEdc(sector, kEdcOffset));
  memset(sector + kEdcOffset + 4, 0, 8);
  ComputeP(sector, sector + kPParityOffset);
  ComputeQ(sector, sector + kQParityOffset);
}

void FillMode2Form1Tail(uint8_t* sector) {
  PutEdc(sector + kForm1EdcOffset, ComputeEdc(sector + 16, kForm1EdcOffset - 16));
  uint8_t header[4];
  memcpy(header, sector + 12, 4);
  memset(sector + 12, 0, 4);
  ComputeP(sector, sector + kPParityOffset);
  ComputeQ(sector, sector + kQParityOffset);
  memcpy(sector + 12, header, 4);
}

SectorFault CheckRawSector(const uint8_t* sector) {
  const int mode = sector[15];
  if (mode == 1) {
    if (!EdcHolds(sector, 0, kEdcOffset)) return SectorFault::Edc;
    return ParityHolds(sector) ? SectorFault::None : SectorFault::Ecc;
  }
  // Mode 2 carries its form in a subheader written twice; without two equal
  // copies the sector has no form, and nothing to check.
  if (mode != 2 || memcmp(sector + 16, sector + 20, 4) != 0) return SectorFault::None;
  if (sector[18] & 0x20) {  // form 2: an EDC only when the field is not zero
    static const uint8_t none[4] = {};
    return memcmp(sector + 2348, none, 4) == 0 || EdcHolds(sector, 16, 2348) ? SectorFault::None
                                                                             : SectorFault::Edc;
  }
  if (!EdcHolds(sector, 16, kForm1EdcOffset)) return SectorFault::Edc;
  // Form 1's parity counts the header as zeros, so a sector can move.
  uint8_t copy[kRawSectorBytes];
  memcpy(copy, sector, sizeof copy);
  memset(copy + 12, 0, 4);
  return ParityHolds(copy) ? SectorFault::None : SectorFault::Ecc;
}
