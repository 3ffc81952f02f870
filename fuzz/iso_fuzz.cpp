// The first 64 KiB of a data file judged by the ISO 9660 probe, with and
// without a measured file length.
#include <cstdint>

#include "track_probes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IsoProbe probe;
  ProbeIsoBytes(data, size, int64_t(size), &probe);
  ProbeIsoBytes(data, size, -1, &probe);
  return 0;
}
