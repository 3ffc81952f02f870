// One High Compress payload in, at most 32768 bytes out: the block's own
// output limit (33792) must never write past the caller's buffer.
//
// A payload is followed by 1-bits for ever, so the same payload with 64
// bytes of them written out decodes alike: there the fast loop runs on
// where the careful one took over before. A block that decodes must give
// the same bytes, window and reach both ways.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chunk_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFF) return 0;
  std::vector<uint8_t> output(32768);
  std::unique_ptr<InflateWindow> window = NewInflateWindow();
  int n = InflateBlock(window.get(), output.data(), output.size(), data, size);
  if (n == 0) return 0;

  std::vector<uint8_t> longer(data, data + size);
  if (size & 1) longer.push_back(0x00);  // the zero byte that completes an odd final word
  longer.insert(longer.end(), 64, 0xFF);
  std::vector<uint8_t> again(32768);
  std::unique_ptr<InflateWindow> other = NewInflateWindow();
  if (InflateBlock(other.get(), again.data(), again.size(), longer.data(), longer.size()) != n ||
      memcmp(output.data(), again.data(), size_t(n)) != 0 ||
      memcmp(InflateWindowBytes(window.get()), InflateWindowBytes(other.get()), kInflateWindowBytes) != 0 ||
      window->reach != other->reach)
    abort();
  return 0;
}
