// The playing length of an Ogg Vorbis file as a decoder gives it, read from
// the page headers alone (RFC 3533): the Vorbis identification header of
// each logical stream (the first packet of its first page) for its
// channels and rate, and the granule position of its last page, which
// counts the samples per channel decoded up to that page's end. Streams
// chained one after the other play in turn, so their lengths add up.
#pragma once

#include <cstdint>
#include <cstdio>

struct OggLength {
  int channels;         // of the first stream; 0 when the streams do not agree
  uint32_t sampleRate;  // Hz, of the first stream; 0 when the streams do not agree
  uint64_t samples;     // per channel, every stream together
};

// Walks every page of the file. 1 when it holds Vorbis streams only, each
// with its identification header and at least one page of audio; else 0.
// The stream's position afterwards is undefined.
int MeasureOggStream(FILE* file, OggLength* length);
int MeasureOggFile(const char* path, OggLength* length);
