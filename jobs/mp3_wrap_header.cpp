#include "mp3_wrap_header.h"

#include <cstring>

#include "byte_io.h"

std::array<uint8_t, kMp3WavHeaderBytes> BuildMp3WavHeader(const Mp3Info& info) {
  std::array<uint8_t, kMp3WavHeaderBytes> h{};
  uint8_t* b = h.data();
  memcpy(b, "RIFF", 4);
  PutU32LE(info.fileSize + 50, b + 4);
  memcpy(b + 8, "WAVEfmt ", 8);
  PutU32LE(30, b + 16);
  PutU16LE(0x0055, b + 20);               // MPEG Layer-3
  PutU16LE(info.stereo ? 2 : 1, b + 22);  // channels
  PutU32LE(info.sampleRate, b + 24);
  PutU32LE(info.bitrate * 125, b + 28);                             // average bytes per second
  PutU16LE(1, b + 32);                                              // block alignment
  PutU16LE(0, b + 34);                                              // bits per sample
  PutU16LE(12, b + 36);                                             // extra format bytes
  PutU16LE(1, b + 38);                                              // identifier: MPEG
  PutU32LE(uint32_t(info.padding), b + 40);                         // 1 padded, 2 not
  PutU16LE(info.bitrate * 26 / 8 + (info.stereo ? 1 : 0), b + 44);  // block size
  PutU16LE(1, b + 46);                                              // frames per block
  PutU16LE(1393, b + 48);                                           // codec delay
  memcpy(b + 50, "data", 4);
  PutU32LE(info.fileSize, b + 54);
  return h;
}
