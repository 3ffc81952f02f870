// WAV probe (RIFF): the format fields of the "fmt " chunk and the size of
// the "data" chunk, leaving the file at the first sample byte. Chunks between
// the two are skipped by their full 32-bit size plus the RIFF pad byte that
// follows an odd-sized chunk; a chunk that would run past the end of the file
// makes the file unreadable rather than a long read.
#include <cstring>

#include "byte_io.h"
#include "track_probes.h"

namespace {

// Bytes from the current position to the end, or -1 when unknown.
int64_t BytesLeft(FILE* file) {
  int64_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  int64_t end = ftello(file);
  fseeko(file, here, SEEK_SET);
  return end - here;
}

// Skips n bytes, refusing a skip past the end of the file.
int SkipChunkBytes(FILE* file, int64_t n) {
  int64_t left = BytesLeft(file);
  if (left >= 0 && n > left) return 0;
  return SkipForward(file, n);
}

}  // namespace

int ProbeWavStream(FILE* file, WavInfo* info) {
  uint8_t h[36];
  if (fread(h, 1, sizeof h, file) != sizeof h) return 0;
  if (memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "WAVE", 4) != 0 || memcmp(h + 12, "fmt ", 4) != 0) return 0;
  info->fileSize = GetU32LE(h + 4) + 8;
  info->channels = uint16_t(GetU16LE(h + 22));
  info->sampleRate = GetU32LE(h + 24);
  info->byteRate = GetU32LE(h + 28);
  info->blockAlign = uint16_t(GetU16LE(h + 32));
  info->bitsPerSample = uint16_t(GetU16LE(h + 34));
  if (info->byteRate == 0) return 0;

  // What remains of "fmt " after its first 16 bytes.
  uint32_t fmtSize = GetU32LE(h + 16);
  int64_t rest;
  if (fmtSize == 16 || fmtSize == 18) {
    rest = fmtSize - 16;
  } else {
    uint32_t extension;
    if (!ReadU16LE(file, &extension)) return 0;
    rest = extension;
  }
  int64_t pad = fmtSize & 1;
  for (;;) {
    if (!SkipChunkBytes(file, rest + pad)) return 0;
    uint8_t chunk[8];
    if (fread(chunk, 1, sizeof chunk, file) != sizeof chunk) return 0;
    uint32_t size = GetU32LE(chunk + 4);
    if (memcmp(chunk, "data", 4) == 0) {
      int64_t left = BytesLeft(file);
      if (left >= 0 && int64_t(size) > left) return 0;  // sample data cut short
      info->dataSize = size;
      return 1;
    }
    rest = size;
    pad = size & 1;
  }
}

int ProbeWavFile(const char* path, WavInfo* info) {
  info->path = path;
  info->file = IsRegularFile(path) ? fopen(path, "rb") : nullptr;
  if (!info->file) return 0;
  if (!ProbeWavStream(info->file, info)) {
    fclose(info->file);
    info->file = nullptr;
    return 0;
  }
  return 1;
}

int CloseWavProbe(WavInfo* info) {
  if (info->file) fclose(info->file);
  info->file = nullptr;
  return 1;
}
