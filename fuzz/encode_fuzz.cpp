// Encode, then decode: the first byte picks the coding (bit 0: LZ or High
// Compress; bits 1-2: one run for the track, runs of two chunks, or every
// chunk alone; bits 4-7: the level), the rest is the track's data (up to four
// chunks). Every chunk the encoders hand out, checked or not, must decode
// with the program's own decoders to exactly its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chunk_decoders.h"
#include "chunk_encoding.h"
#include "vzi_format.h"

namespace {

constexpr size_t kChunkBytes = 32768;

bool Decodes(InflateWindow* window, const EncodedChunk& c, int method, const uint8_t* data, size_t size) {
  const uint8_t* payload = c.bytes.data() + 2;
  const size_t payloadSize = c.bytes.size() - 2;
  if (!c.compressed) return payloadSize == size && memcmp(payload, data, size) == 0;
  std::vector<uint8_t> out(kChunkBytes + 1024, 0);
  size_t n;
  if (method == vzi::kMethodLz) {
    int terminated = 0;
    n = size_t(
        DecodeLzPayload(payload, int(payloadSize), out.data(), int(kChunkBytes), &terminated, nullptr));
    if (!terminated) return false;
  } else {
    n = InflateBlock(window, out.data(), out.size(), payload, payloadSize);
  }
  return n == size && memcmp(out.data(), data, size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = input[0];
  const uint8_t* data = input + 1;
  size = std::min(size - 1, 4 * kChunkBytes);
  if (size == 0) return 0;
  ChunkCoding coding;
  coding.method = choice & 1 ? vzi::kMethodDeflate : vzi::kMethodLz;
  static const int kRuns[4] = {0, 2, 1, 1};
  coding.runChunks = kRuns[(choice >> 1) & 3];
  coding.level = 1 + (choice >> 4) % 9;
  coding.threads = 1;
  coding.verify = false;  // the check would store what it refuses: here nothing may need it
  ChunkEncoder encoder;
  StartChunkEncoder(&encoder, coding);
  std::vector<EncodedChunk> chunks;
  EncodeChunks(&encoder, data, size, kChunkBytes, 2048, &chunks);
  std::unique_ptr<InflateWindow> window = NewInflateWindow();  // the chunks in file order, as a reader does
  for (size_t i = 0; i < chunks.size(); i++) {
    size_t n = std::min(kChunkBytes, size - i * kChunkBytes);
    if (!Decodes(window.get(), chunks[i], coding.method, data + i * kChunkBytes, n)) abort();
  }
  return 0;
}
