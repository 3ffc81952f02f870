// Files a fuzzed CUE or TOC sheet may name beyond its own: sound (so gaps
// holding sound are judged), a WAV file with a LIST chunk before its format,
// a FLAC and an MP3 signature, and a sub-folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fuzz_file.h"

inline void WriteSheetFiles() {
  static uint8_t sound[8 * 2352];
  for (size_t i = 0; i < sizeof sound; i++) sound[i] = uint8_t(1 + i % 200);
  WriteFuzzFile("s.bin", sound, sizeof sound);
  static uint8_t wav[12 + 10 + 24 + 8 + 4 * 2352] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                                     'L', 'I', 'S', 'T', 2, 0, 0, 0, 'x', 'y',
                                                     'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                                                     0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0xC0, 0x24, 0, 0};
  for (size_t i = 54; i < sizeof wav; i++) wav[i] = uint8_t(i);
  WriteFuzzFile("t.wav", wav, sizeof wav);
  static const uint8_t flac[8] = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
  WriteFuzzFile("f.flac", flac, sizeof flac);
  static const uint8_t mp3[4] = {0xFF, 0xFB, 0x90, 0x64};
  WriteFuzzFile("m.mp3", mp3, sizeof mp3);
  mkdir((FuzzFolder() + "/sub").c_str(), 0700);
  WriteFuzzFile("sub/x.bin", sound, sizeof sound);
}
