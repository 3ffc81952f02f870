// Raw CD sectors and CD audio for tests, each kind as a real disc holds it:
// mode-1 and mode-2 sectors with their sync, header, EDC and parity, audio
// that sounds like something (a tone with a little noise) or like nothing.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "test_files.h"

constexpr int kTestSectorBytes = 2352;

// Bytes of noise from the seed (the same for the same seed).
Bytes Noise(size_t bytes, uint32_t seed);
// Mode-1 sectors from `block` on: text-like user data, every fifth sector
// empty.
Bytes Mode1Sectors(int count, uint32_t block);
// Mode-2 (XA) sectors from `block` on: form 1 with EDC and parity, every
// third one form 2 (no parity), the second one with a parity that does not
// hold.
Bytes Mode2Sectors(int count, uint32_t block);
// CD audio (44.1 kHz, 16-bit stereo, little-endian): a tone with noise.
Bytes Tone(int sectors, uint32_t seed);
// The same in a WAV file.
Bytes ToneWav(int sectors, uint32_t seed);
Bytes Silence(int sectors);
Bytes Join(std::initializer_list<Bytes> parts);
