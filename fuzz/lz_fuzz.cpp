// One LZ chunk payload in, at most 16 blocks out. The item table and output
// must hold whatever matches the bytes register.
#include <cstdint>
#include <vector>

#include "chunk_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFF) return 0;  // a chunk header holds 15 bits of size
  std::vector<uint8_t> output(32768, 0);
  int terminated;
  DecodeLzPayload(data, int(size), output.data(), int(output.size()), &terminated, nullptr);
  return 0;
}
