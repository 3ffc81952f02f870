// Raw CD sectors (see cd_sectors.h).
#include "cd_sectors.h"

#include <cstring>

#include "edc_ecc.h"
#include "sector_synthesis.h"

void Mode1Sector(uint8_t* sector, const uint8_t* data, uint32_t block) {
  BuildSectorHead(sector, block, 1);
  memcpy(sector + kSectorHeadBytes, data, 2048);
  // EDC and ECC cover the head and the data, so the tail is filled last.
  FillMode1Tail(sector);
}

void GapSector(uint8_t* sector, uint32_t block, int mode) {
  static const uint8_t zeros[2048] = {};
  // Mode 2 writes just the head, so the rest must already be zero.
  memset(sector, 0, kCdSectorBytes);
  if (mode == 1)
    Mode1Sector(sector, zeros, block);
  else if (mode == 2)
    BuildSectorHead(sector, block, 2);
}
