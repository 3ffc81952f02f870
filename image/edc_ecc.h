// Error detection and correction of CD sectors: the 32-bit EDC and the P
// and Q parity of mode-1 and mode-2 form-1 sectors.
#pragma once

#include <cstdint>

constexpr int kRawSectorBytes = 2352;
constexpr int kEdcOffset = 2064;       // EDC over bytes 0..2063, little-endian
constexpr int kPParityOffset = 2076;   // 172 bytes over bytes 12..2075
constexpr int kQParityOffset = 2248;   // 104 bytes over bytes 12..2247
constexpr int kForm1EdcOffset = 2072;  // mode 2 form 1: EDC over bytes 16..2071

uint32_t ComputeEdc(const uint8_t* data, int size);
// The same by tables alone, whatever the processor offers: for comparing.
uint32_t ComputeEdcByTables(const uint8_t* data, int size);
// Fills EDC, the 8 zero bytes and P/Q parity of a mode-1 sector whose sync,
// header and user data are in place.
void FillMode1Tail(uint8_t* sector);
// Fills EDC and P/Q parity of a mode-2 form-1 sector whose sync, header,
// subheader and user data are in place (the parity counts the header as zeros).
void FillMode2Form1Tail(uint8_t* sector);

// The P and Q parity (172 + 104 bytes) of bytes 12..2247 as they stand.
void ComputeParity(const uint8_t* sector, uint8_t* parity);

// Whether a raw sector's EDC and parity hold, by its mode: mode 1 and mode 2
// form 1 both, form 2 its EDC (when the field is not zero); other sectors
// have nothing to check.
enum class SectorFault { None, Edc, Ecc };
SectorFault CheckRawSector(const uint8_t* sector);
