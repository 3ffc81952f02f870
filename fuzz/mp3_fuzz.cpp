// An MP3 file through the frame-header probe and the frame walk that
// measures its length.
#include <cstdint>
#include <cstdio>

#include "mp3_length.h"
#include "track_probes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  Mp3Info info;
  ProbeMp3Stream(file, &info);
  Mp3Length length;
  if (MeasureMp3Stream(file, &length)) Mp3CdSectors(length);
  fclose(file);
  return 0;
}
