/*
 * Builds CD sectors and audio in memory, with the same bytes for the same arguments. The sector
 * makers begin with zeroed sectors and go through head, user data and tail in that order, because
 * the tail is computed over what is already there. Noise and the audio share one small generator,
 * whose whole state is the seed the caller passes in.
 */
#include "cd_sectors.h"

#include <cmath>
#include <cstring>

#include "edc_ecc.h"
#include "image_builder.h"
#include "sector_synthesis.h"

namespace {

// A linear congruential step modulo 2^32. Its low bits repeat after very short periods, so callers
// take bits from the top.
uint32_t Next(uint32_t* seed) {
  return *seed = *seed * 1103515245u + 12345u;
}

}  // namespace

Bytes Noise(size_t bytes, uint32_t seed) {
  Bytes b(bytes);
  for (uint8_t& x : b) x = uint8_t(Next(&seed) >> 16);
  return b;
}

Bytes Mode1Sectors(int count, uint32_t block) {
  Bytes out(size_t(count) * kTestSectorBytes, 0);
  // The phrase is 44 characters long with its closing space, which is the modulus below. Sector s
  // steps through it by s + 3, so neighbouring sectors differ.
  const char* words = "the quick brown fox jumps over the lazy dog ";
  for (int s = 0; s < count; s++) {
    uint8_t* sector = out.data() + size_t(s) * kTestSectorBytes;
    BuildSectorHead(sector, block + uint32_t(s), 1);
    if (s % 5 != 4)
      for (int i = 0; i < 2048; i++) sector[16 + i] = uint8_t(words[(i * (s + 3)) % 44]);
    FillMode1Tail(sector);
  }
  return out;
}

Bytes Mode2Sectors(int count, uint32_t block) {
  Bytes out(size_t(count) * kTestSectorBytes, 0);
  for (int s = 0; s < count; s++) {
    uint8_t* sector = out.data() + size_t(s) * kTestSectorBytes;
    BuildSectorHead(sector, block + uint32_t(s), 2);
    // Sectors 2, 5, 8 and so on are form 2, marked by bit 0x20 in the subheader, which is stored
    // twice.
    const bool form2 = s % 3 == 2;
    uint8_t sub[4] = {1, 0, uint8_t(form2 ? 0x20 : 0x08), 0};
    memcpy(sector + 16, sub, 4);
    memcpy(sector + 20, sub, 4);
    // Form 2 data ends at 24 + 2324 = 2348; the last four bytes stay zero.
    Bytes data = Noise(form2 ? 2324 : 2048, uint32_t(s));
    for (uint8_t& b : data) b &= 0x0F;  // compressible
    memcpy(sector + 24, data.data(), data.size());
    if (!form2) FillMode2Form1Tail(sector);
    // This flip must come after the tail is computed, or the parity would be made to match it.
    // Byte 2300 lies in the parity area of a form 1 sector.
    if (s == 1) sector[2300] ^= 1;
  }
  return out;
}

Bytes Tone(int sectors, uint32_t seed) {
  Bytes out(size_t(sectors) * kTestSectorBytes);
  // One stereo frame is 4 bytes, so a sector holds 588 frames. The noise adds 0 to 15 on the left
  // and subtracts as much on the right.
  for (size_t i = 0; i + 3 < out.size(); i += 4) {
    double t = double(i / 4) / 44100.0;
    int l = int(9000 * std::sin(2 * M_PI * 440 * t)) + int(Next(&seed) >> 28);
    int r = int(7000 * std::sin(2 * M_PI * 660 * t)) - int(Next(&seed) >> 28);
    out[i] = uint8_t(l), out[i + 1] = uint8_t(l >> 8), out[i + 2] = uint8_t(r), out[i + 3] = uint8_t(r >> 8);
  }
  return out;
}

Bytes ToneWav(int sectors, uint32_t seed) {
  Bytes wav = PcmWav(uint32_t(sectors) * kTestSectorBytes);
  Bytes tone = Tone(sectors, seed);
  // The samples go in after the 44 bytes of WAV header.
  memcpy(wav.data() + 44, tone.data(), tone.size());
  return wav;
}

Bytes Silence(int sectors) {
  return Bytes(size_t(sectors) * kTestSectorBytes, 0);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
