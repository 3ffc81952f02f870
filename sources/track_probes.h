// Probes of track source files: a data image for an ISO 9660 volume (ECMA-119),
// a WAV file (RIFF) for its format and sample data, an MP3 file for its first
// frame header (ISO/IEC 11172-3, 13818-3). Each opens the file "rb", keeps it
// open on success until it is released or closed, and closes it on failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// ---- ISO 9660

constexpr int kIsoProbeBytes = 65536;  // the probe reads the first 64 KiB

struct IsoProbe {
  FILE* file;
  int64_t fileSize;             // the file's length, -1 when it could not be measured
  int blockSize;                // 2048, 2336 or 2352
  int startSector;              // disc sector of the file's first block (later sessions)
  int volumeSize;               // track length in blocks
  char volumeId[33];            // volume identifier, trailing blanks removed
  int sectorMode;               // 1 or 2
  int blockCount;               // whole blocks in the first 64 KiB
  std::vector<uint8_t> buffer;  // the first 64 KiB (zero past what was read)
};

int ProbeIsoImage(const char* path, IsoProbe* probe);
int ReleaseIsoProbe(IsoProbe* probe);
// The probe's judgement of the first bytes of a file (size bytes of data,
// fileSize -1 when unknown); fills everything but file. 1 recognised, 0 not.
int ProbeIsoBytes(const uint8_t* data, size_t size, int64_t fileSize, IsoProbe* probe);

// ---- WAV

struct WavInfo {
  const char* path;  // the caller's text
  FILE* file;
  uint32_t fileSize;  // RIFF chunk size + 8
  uint32_t dataSize;  // size of the "data" chunk
  uint32_t byteRate;  // average bytes per second
  uint16_t channels;
  uint32_t sampleRate;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

// On success the file stands at the first sample byte.
int ProbeWavFile(const char* path, WavInfo* info);
// The same over an open stream, which the caller keeps (fuzzing, tests).
int ProbeWavStream(FILE* file, WavInfo* info);
int CloseWavProbe(WavInfo* info);

// ---- MP3

struct Mp3Info {
  const char* path;
  FILE* file;
  uint32_t fileSize;    // the file's length
  int version;          // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5, -1 reserved
  int layer;            // 0 Layer I, 1 Layer II, 2 Layer III, -1 reserved
  uint32_t bitrate;     // kbit/s, halved for single-channel files
  uint32_t sampleRate;  // Hz
  int stereo;           // 0 single channel, 1 otherwise
  int padding;          // 1 padding bit set, 2 clear (MPEG Layer-3 wave format flags)
};

// On success the file stands at its start.
int ProbeMp3File(const char* path, Mp3Info* info);
// The same over an open stream, which the caller keeps (fuzzing, tests).
int ProbeMp3Stream(FILE* file, Mp3Info* info);
// Judges a big-endian frame header word; fills the frame fields. 1 or 0.
int ParseMp3Header(uint32_t header, Mp3Info* info);
int CloseMp3Probe(Mp3Info* info);
// Moves past the ID3v2 tags at the file's position (the file is `size`
// bytes long). Result 0 when a tag is malformed or runs past the end.
int SkipId3v2Tags(FILE* file, int64_t size);
