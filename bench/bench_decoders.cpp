// Decoding speed of the two chunk codings in memory against zlib's raw
// inflate and libdeflate, on the same data cut into 32 KiB chunks (16 blocks
// of 2048 bytes):
//   - High Compress: our decoder on chunks made by the test encoder;
//   - zlib, libdeflate: the same chunks compressed by zlib at level 9;
//   - LZ: our decoder on chunks made by the program's LZ encoder.
// Whole runs written to a file: bench/decode.sh.
// Data sets: "binaries" (shared libraries from /usr/lib, 32 MiB) and "text"
// (documentation from /usr/share, 8 MiB). Figures are output MB/s.
//
//   cmake -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZI_BENCH=ON -DVZI_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_decoders
//   build/bench/bench/bench_decoders --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "chunk_decoders.h"
#include "deflate_encoder.h"
#include "lz_encoder.h"
#include "test_files.h"

namespace {

constexpr size_t kChunk = 32768;

// Regular files under root, in name order, concatenated up to limit bytes
// (whole 32 KiB chunks).
Bytes Collect(const char* root, const char* nameHas, size_t limit) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && !it->is_symlink(ec) &&
        it->path().filename().string().find(nameHas) != std::string::npos)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  Bytes out;
  for (const auto& f : files) {
    if (out.size() >= limit) break;
    Bytes b = ReadFileBytes(f.string());
    out.insert(out.end(), b.begin(), b.end());
  }
  out.resize(std::min(out.size(), limit) / kChunk * kChunk);
  return out;
}

struct Corpus {
  Bytes data;
  std::vector<Bytes> highCompress, zlib, lz;  // payloads per chunk
  size_t highCompressBytes = 0, zlibBytes = 0, lzBytes = 0;
};

Bytes ZlibRaw(const uint8_t* in, size_t n) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, uLong(n)));
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = uInt(n);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const Corpus& Get(const std::string& name) {
  static std::map<std::string, Corpus> corpora;
  auto found = corpora.find(name);
  if (found != corpora.end()) return found->second;
  Corpus c;
  c.data = name == "binaries" ? Collect("/usr/lib/x86_64-linux-gnu", ".so", 32 << 20)
                              : Collect("/usr/share/doc", "copyright", 8 << 20);
  HighCompressEncoder hc;
  LzCoder lz;
  Bytes lzOut(2 * kChunk + kLzEncodeSlack);
  for (size_t at = 0; at < c.data.size(); at += kChunk) {
    const uint8_t* chunk = &c.data[at];
    c.highCompress.push_back(hc.EncodeBlock(chunk, kChunk));
    c.zlib.push_back(ZlibRaw(chunk, kChunk));
    size_t lzBytes = EncodeLzChunkPayload(&lz, chunk, kChunk, lzOut.data(), 2 * kChunk);
    c.lz.emplace_back(lzOut.begin(), lzOut.begin() + ptrdiff_t(lzBytes));
    c.highCompressBytes += c.highCompress.back().size();
    c.zlibBytes += c.zlib.back().size();
    c.lzBytes += c.lz.back().size();
  }
  // Check once that every decoder gives the data back.
  Bytes out(kChunk);
  std::unique_ptr<InflateWindow> window = NewInflateWindow();
  for (size_t i = 0; i < c.highCompress.size(); i++) {
    const uint8_t* want = &c.data[i * kChunk];
    if (InflateBlock(window.get(), out.data(), kChunk, c.highCompress[i].data(), c.highCompress[i].size()) !=
            int(kChunk) ||
        memcmp(out.data(), want, kChunk) != 0)
      fprintf(stderr, "High Compress chunk %zu does not round-trip\n", i), abort();
    memset(out.data(), 0, kChunk);
    int terminated;
    if (DecodeLzPayload(c.lz[i].data(), int(c.lz[i].size()), out.data(), int(kChunk), &terminated, nullptr) !=
            int(kChunk) ||
        memcmp(out.data(), want, kChunk) != 0)
      fprintf(stderr, "LZ chunk %zu does not round-trip\n", i), abort();
  }
  fprintf(stderr, "%s: %zu MiB; compressed High Compress %.1f%%, zlib -9 %.1f%%, LZ %.1f%%\n", name.c_str(),
          c.data.size() >> 20, 100.0 * c.highCompressBytes / c.data.size(),
          100.0 * c.zlibBytes / c.data.size(), 100.0 * c.lzBytes / c.data.size());
  return corpora.emplace(name, std::move(c)).first->second;
}

void HighCompress(benchmark::State& state, const std::string& name) {
  const Corpus& c = Get(name);
  Bytes out(kChunk);
  std::unique_ptr<InflateWindow> window = NewInflateWindow();
  for (auto _ : state)
    for (const Bytes& p : c.highCompress)
      benchmark::DoNotOptimize(InflateBlock(window.get(), out.data(), kChunk, p.data(), p.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.data.size()));
}

void Zlib(benchmark::State& state, const std::string& name) {
  const Corpus& c = Get(name);
  Bytes out(kChunk);
  z_stream z{};
  inflateInit2(&z, -15);
  for (auto _ : state) {
    for (const Bytes& p : c.zlib) {
      inflateReset(&z);
      z.next_in = const_cast<uint8_t*>(p.data());
      z.avail_in = uInt(p.size());
      z.next_out = out.data();
      z.avail_out = uInt(kChunk);
      benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
    }
  }
  inflateEnd(&z);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.data.size()));
}

void Libdeflate(benchmark::State& state, const std::string& name) {
  const Corpus& c = Get(name);
  Bytes out(kChunk);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state)
    for (const Bytes& p : c.zlib)
      benchmark::DoNotOptimize(
          libdeflate_deflate_decompress(d, p.data(), p.size(), out.data(), kChunk, nullptr));
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.data.size()));
}

void Lz(benchmark::State& state, const std::string& name) {
  const Corpus& c = Get(name);
  Bytes out(kChunk);
  int terminated;
  for (auto _ : state) {
    for (const Bytes& p : c.lz) {
      memset(out.data(), 0, kChunk);  // the reader hands the decoder a zeroed buffer
      benchmark::DoNotOptimize(
          DecodeLzPayload(p.data(), int(p.size()), out.data(), int(kChunk), &terminated, nullptr));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.data.size()));
}

}  // namespace

BENCHMARK_CAPTURE(HighCompress, binaries, std::string("binaries"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zlib, binaries, std::string("binaries"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libdeflate, binaries, std::string("binaries"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lz, binaries, std::string("binaries"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HighCompress, text, std::string("text"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zlib, text, std::string("text"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Libdeflate, text, std::string("text"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lz, text, std::string("text"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
