// Raw sector synthesis: EDC and ECC against their definitions and real sectors, the
// system area of mode 1 and mode 2 discs, and sector heads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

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

Bytes RealSectors() {
  return ReadFileBytes(TestDataPath("libcdio/isofs-m1.bin"));
}

uint32_t StoredEdc(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24;
}

// A mode-2 form-1 sector as the independent definition sees it: EDC over the
// subheader and user data, parity of the sector with its header as zeros.
bool Form1Checks(const uint8_t* sector) {
  uint8_t copy[2352];
  memcpy(copy, sector, sizeof copy);
  memset(copy + 12, 0, 4);
  return EdcBitByBit(sector + 16, 2056) == StoredEdc(sector + 2072) && ParityChecks(copy);
}

struct RandomSector {
  std::mt19937 random{2024};
  // Random bytes behind a real head (sync, address, mode) and, for mode 2,
  // a subheader written twice.
  Bytes Make(int mode, uint32_t block, uint8_t submode = 0) {
    Bytes sector(2352);
    for (auto& b : sector) b = uint8_t(random());
    BuildSectorHead(sector.data(), block, mode);
    if (mode == 2) {
      const uint8_t sub[4] = {1, 2, submode, 0};
      memcpy(&sector[16], sub, 4);
      memcpy(&sector[20], sub, 4);
    }
    return sector;
  }
};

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

TEST(EdcEcc, EdcOfAnyLengthAndAlignmentMatchesBitwiseCrc) {
  std::mt19937 random(7);
  Bytes data(2400 + 16);
  for (auto& b : data) b = uint8_t(random());
  for (int size : {0, 1, 7, 8, 15, 16, 63, 64, 65, 127, 128, 129, 200, 2048, 2056, 2064, 2332, 2400}) {
    for (int offset : {0, 1, 3, 8, 13}) {
      const uint8_t* at = data.data() + offset;
      EXPECT_EQ(ComputeEdc(at, size), EdcBitByBit(at, size)) << size << " at " << offset;
      EXPECT_EQ(ComputeEdcByTables(at, size), EdcBitByBit(at, size)) << size << " at " << offset;
    }
  }
}

TEST(EdcEcc, FilledTailsOfRandomSectorsMeetTheDefinitions) {
  RandomSector maker;
  for (uint32_t block : {0u, 150u, 4501u, 333000u, 449849u}) {
    for (int round = 0; round < 20; round++) {
      Bytes mode1 = maker.Make(1, block);
      FillMode1Tail(mode1.data());
      ASSERT_EQ(EdcBitByBit(mode1.data(), 2064), StoredEdc(&mode1[2064])) << block;
      ASSERT_EQ(Bytes(&mode1[2068], &mode1[2076]), Bytes(8, 0)) << block;
      ASSERT_TRUE(ParityChecks(mode1.data())) << block;

      Bytes form1 = maker.Make(2, block, 0x08);
      Bytes before = form1;
      FillMode2Form1Tail(form1.data());
      ASSERT_TRUE(Form1Checks(form1.data())) << block;
      ASSERT_EQ(memcmp(form1.data(), before.data(), 2072), 0) << "head and user data untouched";
    }
  }
}

TEST(EdcEcc, RawSectorChecks) {
  RandomSector maker;
  Bytes mode1 = maker.Make(1, 16);
  FillMode1Tail(mode1.data());
  Bytes form1 = maker.Make(2, 16, 0x08);
  FillMode2Form1Tail(form1.data());
  // The same form-1 payload at another address: the header takes no part in
  // its parity, so the parity stays and still holds.
  Bytes moved = form1;
  BuildSectorHead(moved.data(), 300000, 2);
  Bytes form2 = maker.Make(2, 16, 0x20);
  uint32_t edc2 = EdcBitByBit(&form2[16], 2332);
  for (int i = 0; i < 4; i++) form2[2348 + i] = uint8_t(edc2 >> (8 * i));
  Bytes form2WithoutEdc = maker.Make(2, 16, 0x20);
  memset(&form2WithoutEdc[2348], 0, 4);
  Bytes formless = maker.Make(2, 16, 0x08);
  formless[20] ^= 1;  // the subheader's copies differ
  Bytes mode0 = maker.Make(0, 16);

  auto flipped = [](Bytes s, int at) {
    s[size_t(at)] ^= 0x40;
    return s;
  };
  struct Case {
    const char* what;
    Bytes sector;
    SectorFault fault;
  } cases[] = {
      {"mode 1", mode1, SectorFault::None},
      {"mode 1, user data", flipped(mode1, 700), SectorFault::Edc},
      {"mode 1, header", flipped(mode1, 13), SectorFault::Edc},
      {"mode 1, EDC field", flipped(mode1, 2066), SectorFault::Edc},
      {"mode 1, zero field", flipped(mode1, 2070), SectorFault::Ecc},
      {"mode 1, P parity", flipped(mode1, 2076 + 171), SectorFault::Ecc},
      {"mode 1, Q parity", flipped(mode1, 2248 + 50), SectorFault::Ecc},
      {"form 1", form1, SectorFault::None},
      {"form 1, moved", moved, SectorFault::None},
      {"form 1, user data", flipped(form1, 2071), SectorFault::Edc},
      {"form 1, EDC field", flipped(form1, 2073), SectorFault::Edc},
      {"form 1, P parity", flipped(form1, 2076), SectorFault::Ecc},
      {"form 1, Q parity", flipped(form1, 2351), SectorFault::Ecc},
      {"form 2", form2, SectorFault::None},
      {"form 2, user data", flipped(form2, 2347), SectorFault::Edc},
      {"form 2 without EDC", form2WithoutEdc, SectorFault::None},
      {"mode 2 without form", formless, SectorFault::None},
      {"mode 0", mode0, SectorFault::None},
  };
  ASSERT_TRUE(Form1Checks(moved.data()));
  for (const Case& c : cases) EXPECT_EQ(CheckRawSector(c.sector.data()), c.fault) << c.what;

  Bytes real = RealSectors();
  for (size_t s = 0; s < 302; s++) ASSERT_EQ(CheckRawSector(&real[s * 2352]), SectorFault::None) << s;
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
