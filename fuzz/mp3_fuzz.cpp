// An MP3 file's first bytes through the frame-header probe.
#include <cstdint>
#include <cstdio>

#include "track_probes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  Mp3Info info;
  ProbeMp3Stream(file, &info);
  fclose(file);
  return 0;
}
