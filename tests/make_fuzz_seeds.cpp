// Writes seed payloads for the decoder fuzz targets, made by the test
// encoders: make_fuzz_seeds <fuzz/corpus folder>.
#include <cstdio>
#include <string>

#include "compressed_track.h"
#include "deflate_encoder.h"
#include "lz_encoder.h"
#include "test_files.h"

// Each input becomes three seeds: one LZ payload and two High Compress payloads of the same bytes,
// with block header 3 and block header 7. The High Compress ones come from EncodeBlock, so they
// lack the two-byte chunk header.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_fuzz_seeds <fuzz/corpus folder>\n");
    return 2;
  }
  std::string corpus = argv[1];
  Bytes iso = RealIsoBlocks();
  Bytes mixed = TextBlocks(2);
  // Two text blocks, two ISO blocks and 512 random bytes give 4096 + 4096 + 512 = 8704 bytes, so
  // this input does not end on a block boundary.
  mixed.insert(mixed.end(), iso.begin() + 16 * 2048, iso.begin() + 18 * 2048);
  Bytes rnd = RandomBlocks(1, 2);
  mixed.insert(mixed.end(), rnd.begin(), rnd.begin() + 512);
  const std::pair<const char*, Bytes> inputs[] = {
      {"text", TextBlocks(4)},
      {"zeros", Bytes(8192, 0)},
      {"iso", Bytes(iso.begin() + 16 * 2048, iso.begin() + 20 * 2048)},
      {"mixed", mixed},
      {"short", Bytes{'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C'}}};
  for (const auto& [name, data] : inputs) {
    WriteFileBytes(corpus + "/lz/" + name, EncodeLzPayload(data.data(), data.size()));
    // A new encoder has an empty window, so no match can reach back into another input and the
    // payload decodes on its own.
    HighCompressEncoder hc;
    WriteFileBytes(corpus + "/deflate/" + name, hc.EncodeBlock(data.data(), data.size(), 3));
    HighCompressEncoder fresh;  // the same block with the other header value
    WriteFileBytes(corpus + "/deflate/" + std::string(name) + "_7",
                   fresh.EncodeBlock(data.data(), data.size(), 7));
  }
  return 0;
}
