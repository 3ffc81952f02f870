// Synthesised raw sectors (see sector_synthesis.h).
#include "sector_synthesis.h"

#include <cstring>

#include "cd_address.h"
#include "edc_ecc.h"

// Makes raw sectors from a block number and mode. The error-code tails of the sixteen zero mode-1
// sectors are computed once into a shared table, which both the synthesis and the comparison then
// read.
static const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

void BuildSectorHead(uint8_t* head, uint32_t block, int mode) {
  memcpy(head, kSync, sizeof kSync);
  // Block 15 is 00:02:15, so the address bytes become 0x00, 0x02, 0x15.
  uint32_t msf = MsfFromBlock(block);
  head[12] = uint8_t(ToBcd(MsfMinute(msf)));
  head[13] = uint8_t(ToBcd(MsfSecond(msf)));
  head[14] = uint8_t(ToBcd(MsfFrame(msf)));
  head[15] = uint8_t(mode);
}

static void MakeTails(uint8_t* tails) {
  uint8_t sector[kRawSectorBytes];
  for (int i = 0; i < 16; i++) {
    // Cleared each round, since the last one left its head and tail here.
    memset(sector, 0, sizeof sector);
    BuildSectorHead(sector, uint32_t(i), 1);
    FillMode1Tail(sector);
    memcpy(tails + i * kSystemAreaTailBytes, sector + kEdcOffset, kSystemAreaTailBytes);
  }
}

const uint8_t* SystemAreaTails() {
  static uint8_t tails[16 * kSystemAreaTailBytes];
  // A static's initialiser runs once even when threads race, so no caller sees a half-filled
  // table.
  static const bool made = (MakeTails(tails), true);
  (void)made;
  return tails;
}

bool IsSynthesizedSystemSector(const uint8_t* sector, int index) {
  static const uint8_t kZeros[2048] = {};
  uint8_t head[kSectorHeadBytes];
  BuildSectorHead(head, uint32_t(index), 1);
  // 16 + 2048 + 288 bytes: all 2352 are compared.
  return memcmp(sector, head, sizeof head) == 0 && memcmp(sector + kSectorHeadBytes, kZeros, 2048) == 0 &&
         memcmp(sector + kEdcOffset, SystemAreaTails() + index * kSystemAreaTailBytes,
                kSystemAreaTailBytes) == 0;
}

void SynthesizeSystemArea(uint8_t* buffer, int mode) {
  for (int i = 0; i < 16; i++) {
    uint8_t* sector = buffer + i * kRawSectorBytes;
    BuildSectorHead(sector, uint32_t(i), mode);
    // Mode 2 gets a head only; the rest stays as the caller zeroed it.
    if (mode == 1)
      memcpy(sector + kEdcOffset, SystemAreaTails() + i * kSystemAreaTailBytes, kSystemAreaTailBytes);
  }
}
