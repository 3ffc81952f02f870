// The Layer III frame header's tables (ISO/IEC 11172-3 and 13818-3, MPEG
// 2.5), shared by the probe and the frame walk.
#pragma once

#include <cstdint>

// kbit/s by the two version bits (00 MPEG-2.5, 01 reserved, 10 MPEG-2,
// 11 MPEG-1) and the four bit-rate bits: the Layer III rates.
inline constexpr uint16_t kMp3Bitrates[4][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

// Hz by the version bits and the two sampling-frequency bits.
inline constexpr uint32_t kMp3SampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
