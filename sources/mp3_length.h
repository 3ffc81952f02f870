// The playing length of an MP3 file as a decoder gives it: the Layer III
// frames counted one by one (ISO/IEC 11172-3, 13818-3, MPEG 2.5), the first
// frame passed over when it is an Xing/Info frame (which holds no audio),
// and the encoder's delay and padding taken off when the LAME tag inside
// that frame records them (the LAME tag layout, rev 1: 12-bit delay and
// 12-bit padding 21 bytes after the encoder's name).
#pragma once

#include <cstdint>
#include <cstdio>

struct Mp3Length {
  uint32_t frames;           // audio frames (an Xing/Info frame not counted)
  uint32_t samplesPerFrame;  // 1152 for MPEG-1, 576 for MPEG-2 and 2.5
  uint32_t sampleRate;       // Hz, of the first frame
  uint32_t encoderDelay;     // samples the encoder put in front, from the LAME tag (0 without)
  uint32_t encoderPadding;   // samples the encoder added at the end, from the LAME tag (0 without)
  bool infoFrame;            // the first frame is an Xing/Info frame
  bool lameTag;              // that frame carries delay and padding
  uint64_t samples;          // per channel: frames x samplesPerFrame - delay - padding
};

// Walks the stream from its start (ID3v2 tags passed over) to its end, an
// ID3v1 or APE tag, or a run of bytes in which no frame like the first one
// begins. 1 when at least one audio frame was found, else 0. The stream's
// position afterwards is undefined.
int MeasureMp3Stream(FILE* file, Mp3Length* length);
int MeasureMp3File(const char* path, Mp3Length* length);
// The decoded audio in CD sectors (1/75 s of 44.1 kHz), rounded up; a
// file of another sample rate is counted as it sounds after conversion.
int64_t Mp3CdSectors(const Mp3Length& length);
