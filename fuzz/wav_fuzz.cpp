// A WAV file's bytes through the probe's chunk walk.
#include <cstdint>
#include <cstdio>

#include "track_probes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  WavInfo info;
  ProbeWavStream(file, &info);
  fclose(file);
  return 0;
}
