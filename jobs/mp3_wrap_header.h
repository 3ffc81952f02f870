// The 58-byte RIFF WAVE header that wraps an MP3 file unchanged: a format
// chunk of the MPEG Layer-3 wave format (tag 0x0055), then the "data" chunk
// holding the MP3 bytes.
#pragma once

#include <array>
#include <cstdint>

#include "track_probes.h"

constexpr int kMp3WavHeaderBytes = 58;

std::array<uint8_t, kMp3WavHeaderBytes> BuildMp3WavHeader(const Mp3Info& info);
