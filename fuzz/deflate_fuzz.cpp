// One High Compress payload in, at most 32768 bytes out: the block's own
// output limit (33792) must never write past the caller's buffer.
#include <cstdint>
#include <vector>

#include "chunk_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFF) return 0;
  std::vector<uint8_t> output(32768);
  std::unique_ptr<InflateWindow> window = NewInflateWindow();
  InflateBlock(window.get(), output.data(), output.size(), data, size);
  return 0;
}
