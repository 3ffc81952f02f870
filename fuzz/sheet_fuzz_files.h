// Files a fuzzed CUE or TOC sheet may name beyond its own: sound (so gaps
// holding sound are judged), a WAV file with a LIST chunk before its format,
// a FLAC signature, three MP3 frames, and a sub-folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "fuzz_file.h"

inline void WriteSheetFiles() {
  static uint8_t sound[8 * 2352];
  for (size_t i = 0; i < sizeof sound; i++) sound[i] = uint8_t(1 + i % 200);
  WriteFuzzFile("s.bin", sound, sizeof sound);
  static uint8_t wav[12 + 10 + 24 + 8 + 4 * 2352] = {
      'R', 'I', 'F',  'F',  0,   0,   0,   0,   'W', 'A', 'V', 'E', 'L', 'I', 'S',  'T',  2,    0,
      0,   0,   'x',  'y',  'f', 'm', 't', ' ', 16,  0,   0,   0,   1,   0,   2,    0,    0x44, 0xAC,
      0,   0,   0x10, 0xB1, 2,   0,   4,   0,   16,  0,   'd', 'a', 't', 'a', 0xC0, 0x24, 0,    0};
  for (size_t i = 54; i < sizeof wav; i++) wav[i] = uint8_t(i);
  WriteFuzzFile("t.wav", wav, sizeof wav);
  static const uint8_t flac[8] = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  WriteFuzzFile("f.flac", flac, sizeof flac);
  // Three MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz: 417 bytes each),
  // so the frame walk counts 6 sectors of audio.
  static uint8_t mp3[3 * 417] = {};
  for (size_t at = 0; at < sizeof mp3; at += 417) {
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    for (size_t i = 0; i < 4; i++) mp3[at + i] = header[i];
  }
  WriteFuzzFile("m.mp3", mp3, sizeof mp3);
  mkdir((FuzzFolder() + "/sub").c_str(), 0700);
  WriteFuzzFile("sub/x.bin", sound, sizeof sound);
}

// Stands in for the jobs' FLAC and MP3 decoders: silence where `from` lies
// in an even sector, sound in an odd one, so both verdicts on a gap occur.
inline int64_t FakeSheetDecoder(const std::string&, int, int64_t from, int64_t bytes,
                                const std::function<bool(const uint8_t*, size_t)>& sink) {
  static const uint8_t silence[2352] = {}, sound[2352] = {1, 2, 3};
  const uint8_t* pcm = (from / 2352) % 2 ? sound : silence;
  int64_t handed = 0;
  while (handed < bytes) {
    size_t n = size_t(bytes - handed < 2352 ? bytes - handed : 2352);
    if (!sink(pcm, n)) return -1;
    handed += int64_t(n);
  }
  return handed;
}
