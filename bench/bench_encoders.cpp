// Encoder ratio and speed on one file of 2048-byte blocks, as packing codes
// a data track: chunks of 16 blocks in batches for every thread, no check.
// Prints one line per coding: name, threads, bytes in, bytes out, median
// seconds. With a coding name and threads, runs only that one (for timing
// the whole process beside gzip with paired runs).
//   bench_encoders FILE [repetitions [coding threads]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chunk_encoding.h"
#include "vzi_format.h"

namespace {

std::vector<uint8_t> ReadAll(const char* path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path, "rb");
  if (!f) return data;
  fseeko(f, 0, SEEK_END);
  data.resize(size_t(ftello(f)) / 2048 * 2048);  // read in one piece: no copying as it grows
  fseeko(f, 0, SEEK_SET);
  data.resize(fread(data.data(), 1, data.size(), f));
  fclose(f);
  return data;
}

// Bytes of the coded track (chunk headers and table included) and seconds.
std::pair<size_t, double> EncodeTrack(const std::vector<uint8_t>& data, const ChunkCoding& coding) {
  ChunkEncoder encoder;
  StartChunkEncoder(&encoder, coding);
  const size_t batch = size_t(ChunksPerBatch(&encoder)) * 32768;
  std::vector<EncodedChunk> chunks;
  size_t bytes = 4;
  auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < data.size(); at += batch) {
    EncodeChunks(&encoder, data.data() + at, std::min(batch, data.size() - at), 32768, 2048, &chunks);
    for (const EncodedChunk& c : chunks) bytes += c.bytes.size() + 4;
  }
  return {bytes, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_encoders FILE [repetitions]\n");
    return 2;
  }
  std::vector<uint8_t> data = ReadAll(argv[1]);
  const int repetitions = argc > 2 ? atoi(argv[2]) : 3;
  struct Coding {
    const char* name;
    int method, level, runChunks;
  } codings[] = {
      {"lz", vzi::kMethodLz, 6, 1},
      {"hc6-apart", vzi::kMethodDeflate, 6, 1},
      {"hc6-runs16", vzi::kMethodDeflate, 6, 16},
      {"hc6-track", vzi::kMethodDeflate, 6, 0},
      {"hc9-runs16", vzi::kMethodDeflate, 9, 16},
      {"hc9-track", vzi::kMethodDeflate, 9, 0},
  };
  const std::string only = argc > 4 ? argv[3] : "";
  const int onlyThreads = argc > 4 ? atoi(argv[4]) : 0;
  if (only.empty()) EncodeTrack(data, ChunkCoding{vzi::kMethodLz, 6, 1, 1, false});  // warm-up
  for (const Coding& c : codings) {
    for (int threads : {1, 2}) {
      if (c.runChunks == 0 && threads > 1) continue;  // one run: one thread
      if (!only.empty() && (only != c.name || threads != onlyThreads)) continue;
      ChunkCoding coding{c.method, c.level, threads, c.runChunks, false};
      std::vector<double> seconds;
      size_t bytes = 0;
      for (int r = 0; r < repetitions; r++) {
        auto [b, s] = EncodeTrack(data, coding);
        bytes = b;
        seconds.push_back(s);
      }
      std::sort(seconds.begin(), seconds.end());
      printf("%s %d %zu %zu %.4f\n", c.name, threads, data.size(), bytes, seconds[seconds.size() / 2]);
    }
  }
  return 0;
}
