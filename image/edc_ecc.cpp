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
#include "edc_ecc.h"

#include <array>
#include <cstring>

namespace {

struct Tables {
  uint32_t edc[256];
  uint8_t timesAlpha[256];      // x * alpha
  uint8_t overOnePlusAlpha[256];  // x / (1 + alpha)
};

Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t r = i;
    for (int b = 0; b < 8; b++) r = (r >> 1) ^ ((r & 1) ? 0xD8018001u : 0);
    t.edc[i] = r;
    t.timesAlpha[i] = uint8_t((i << 1) ^ ((i & 0x80) ? 0x11D : 0));
  }
  // x (1 + alpha) = x ^ x alpha is a bijection; invert it.
  for (uint32_t i = 0; i < 256; i++) t.overOnePlusAlpha[i ^ t.timesAlpha[i]] = uint8_t(i);
  return t;
}

const Tables& Gf() {
  static const Tables tables = MakeTables();
  return tables;
}

// Parity of `vectors` vectors over the bytes from `base`: vector v starts at
// byte (v / 2) * startStep + (v % 2) and its bytes follow `step` apart,
// wrapping within `span` bytes. p0 of vector v goes to parity[v], p1 to
// parity[vectors + v].
void ComputeParity(const uint8_t* base, int vectors, int length, int startStep, int step,
                   uint8_t* parity) {
  const Tables& g = Gf();
  const int span = vectors * length;
  for (int v = 0; v < vectors; v++) {
    int at = (v >> 1) * startStep + (v & 1);
    uint8_t a = 0, weighted = 0;  // sum V_i, and Horner form of sum alpha^(n-i) V_i
    for (int i = 0; i < length; i++) {
      uint8_t byte = base[at];
      at += step;
      if (at >= span) at -= span;
      a ^= byte;
      weighted = g.timesAlpha[weighted ^ byte];
    }
    uint8_t b = g.timesAlpha[weighted];  // now sum alpha^(N-1-i) V_i
    uint8_t p0 = g.overOnePlusAlpha[a ^ b];
    parity[v] = p0;
    parity[vectors + v] = uint8_t(p0 ^ a);
  }
}

}  // namespace

uint32_t ComputeEdc(const uint8_t* data, int size) {
  const Tables& g = Gf();
  uint32_t crc = 0;
  for (int i = 0; i < size; i++) crc = (crc >> 8) ^ g.edc[(crc ^ data[i]) & 0xFF];
  return crc;
}

void FillMode1Tail(uint8_t* sector) {
  uint32_t edc = ComputeEdc(sector, kEdcOffset);
  for (int i = 0; i < 4; i++) sector[kEdcOffset + i] = uint8_t(edc >> (8 * i));
  memset(sector + kEdcOffset + 4, 0, 8);
  ComputeParity(sector + 12, 86, 24, 2, 86, sector + kPParityOffset);
  ComputeParity(sector + 12, 52, 43, 86, 88, sector + kQParityOffset);
}

namespace {

bool ParityHolds(const uint8_t* sector) {
  uint8_t parity[276];
  ComputeParity(sector + 12, 86, 24, 2, 86, parity);
  ComputeParity(sector + 12, 52, 43, 86, 88, parity + 172);
  return memcmp(parity, sector + kPParityOffset, sizeof parity) == 0;
}

bool EdcHolds(const uint8_t* sector, int from, int to) {
  const uint8_t* stored = sector + to;
  uint32_t edc = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 | uint32_t(stored[3]) << 24;
  return ComputeEdc(sector + from, to - from) == edc;
}

}  // namespace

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
    return memcmp(sector + 2348, none, 4) == 0 || EdcHolds(sector, 16, 2348) ? SectorFault::None : SectorFault::Edc;
  }
  if (!EdcHolds(sector, 16, 2072)) return SectorFault::Edc;
  // Form 1's parity counts the header as zeros, so a sector can move.
  uint8_t copy[kRawSectorBytes];
  memcpy(copy, sector, sizeof copy);
  memset(copy + 12, 0, 4);
  return ParityHolds(copy) ? SectorFault::None : SectorFault::Ecc;
}
