// CRC-16/CCITT (polynomial 0x1021, register starting at 0xFFFF, most
// significant bit first): the check a CHD keeps of each hunk and of its map,
// written by the CHD writer and checked by the CHD reader.
#pragma once
#include <cstddef>
#include <cstdint>

uint16_t Crc16(const uint8_t* data, size_t size);
