#include <gtest/gtest.h>

#include <cstring>

#include "edc_ecc.h"
#include "sector_synthesis.h"
#include "test_files.h"

namespace {

// ---- an independent check, written from ECMA-130 without the production tables

// EDC: the CRC register shifted bit by bit (Annex A), polynomial
// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, least significant bit first.
uint32_t EdcBitByBit(const uint8_t* data, int size) {
  uint32_t crc = 0;
  for (int i = 0; i < size; i++) {
    for (int bit = 0; bit < 8; bit++) {
      uint32_t in = (data[i] >> bit) & 1;
      uint32_t out = crc & 1;
      crc >>= 1;
      if (in ^ out) crc ^= 0xD8018001u;
    }
  }
  return crc;
}

uint8_t GfMul(uint8_t a, uint8_t b) {  // GF(2^8), x^8 + x^4 + x^3 + x^2 + 1
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
    b >>= 1;
  }
  return r;
}

// Both syndromes of a codeword V_0..V_{N-1}: sum V_i and sum alpha^(N-1-i) V_i.
bool CodewordChecks(const std::vector<uint8_t>& v) {
  uint8_t s0 = 0, s1 = 0;
  for (uint8_t x : v) {
    s0 ^= x;
    s1 = uint8_t(GfMul(s1, 2) ^ x);  // Horner: multiply by alpha, add the next byte
  }
  return s0 == 0 && s1 == 0;
}

// Checks every P column and Q diagonal of a mode-1 sector (Annex B): word w of
// bytes 12..2351 has its MSB at 12 + 2w and LSB at 13 + 2w.
bool ParityChecks(const uint8_t* sector) {
  auto byteOf = [&](int word, int plane) { return sector[12 + 2 * word + plane]; };
  for (int plane = 0; plane < 2; plane++) {
    for (int col = 0; col < 43; col++) {  // P: 26 words, 43 apart (the P words are 1032..1117)
      std::vector<uint8_t> v;
      for (int row = 0; row < 26; row++) v.push_back(byteOf(col + 43 * row, plane));
      if (!CodewordChecks(v)) return false;
    }
    for (int diag = 0; diag < 26; diag++) {  // Q: 43 words along a diagonal, then 2 Q words
      std::vector<uint8_t> v;
      for (int k = 0; k < 43; k++) v.push_back(byteOf((43 * diag + 44 * k) % 1118, plane));
      v.push_back(byteOf(1118 + diag, plane));
      v.push_back(byteOf(1144 + diag, plane));
      if (!CodewordChecks(v)) return false;
    }
  }
  return true;
}

Bytes RealSectors() { return ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin")); }

// ---- tests

TEST(EdcEcc, EdcMatchesBitwiseCrc) {
  Bytes real = RealSectors();
  for (int s : {0, 16, 17, 200, 301}) {
    const uint8_t* sector = &real[size_t(s) * 2352];
    uint32_t stored = sector[2064] | sector[2065] << 8 | sector[2066] << 16 | uint32_t(sector[2067]) << 24;
    EXPECT_EQ(ComputeEdc(sector, 2064), EdcBitByBit(sector, 2064)) << s;
    EXPECT_EQ(ComputeEdc(sector, 2064), stored) << s;
  }
}

TEST(EdcEcc, TailOfEveryRealSectorIsReproduced) {
  Bytes real = RealSectors();
  ASSERT_EQ(real.size(), 302u * 2352);
  for (size_t s = 0; s < 302; s++) {
    uint8_t sector[2352];
    memcpy(sector, &real[s * 2352], 2352);
    ASSERT_TRUE(ParityChecks(sector)) << "the fixture itself is consistent, sector " << s;
    memset(sector + 2064, 0xA5, 2352 - 2064);
    FillMode1Tail(sector);
    ASSERT_EQ(memcmp(sector, &real[s * 2352], 2352), 0) << "sector " << s;
  }
}

TEST(SectorSynthesis, Mode1SystemAreaEqualsRealDisc) {
  Bytes area(16 * 2352, 0);
  SynthesizeSystemArea(area.data(), 1);
  Bytes real = RealSectors();
  EXPECT_EQ(memcmp(area.data(), real.data(), area.size()), 0);
  const uint8_t* s5 = &area[5 * 2352];
  EXPECT_EQ(Bytes(s5 + 12, s5 + 16), (Bytes{0x00, 0x02, 0x05, 0x01}));
  EXPECT_TRUE(ParityChecks(s5));
  EXPECT_EQ(EdcBitByBit(s5, 2064), uint32_t(s5[2064] | s5[2065] << 8 | s5[2066] << 16 | s5[2067] << 24));
  EXPECT_EQ(memcmp(s5 + 2064, SystemAreaTails() + 5 * 288, 288), 0);
}

TEST(SectorSynthesis, Mode2SystemArea) {
  Bytes area(16 * 2352, 0);
  SynthesizeSystemArea(area.data(), 2);
  const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  for (int i = 0; i < 16; i++) {
    const uint8_t* s = &area[size_t(i) * 2352];
    EXPECT_EQ(memcmp(s, sync, 12), 0);
    EXPECT_EQ(s[15], 2);
    for (int j = 16; j < 2352; j++) ASSERT_EQ(s[j], 0) << "sector " << i << " byte " << j;
  }
  const uint8_t* s12 = &area[12 * 2352];
  EXPECT_EQ(Bytes(s12 + 12, s12 + 16), (Bytes{0x00, 0x02, 0x12, 0x02}));
}

TEST(SectorSynthesis, SectorHead) {
  uint8_t head[16];
  BuildSectorHead(head, 1000, 2);
  EXPECT_EQ(Bytes(head + 12, head + 16), (Bytes{0x00, 0x15, 0x25, 0x02}));
  BuildSectorHead(head, 333000 + 30 * 4500, 0x101);  // minute 104 has no BCD form; mode keeps its low byte
  EXPECT_EQ(Bytes(head + 12, head + 16), (Bytes{0xFF, 0x02, 0x00, 0x01}));
}

}  // namespace
