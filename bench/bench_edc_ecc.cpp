// Speed of the sector code on the paths of CUE/BIN export and verification:
// FillMode1Tail on fresh mode-1 sectors (what writing 2048-byte blocks as raw
// sectors costs per sector) and CheckRawSector on good mode-1, mode-2 form-1
// and form-2 sectors. Figures are MB/s of 2352-byte sectors (Edc: of the
// 2064 bytes it covers).
//
// One core of the development machine (AMD EPYC, shared), CPU time:
//                 byte-at-a-time   folding + byte lanes
//   Edc                  379 MB/s         11.6 GB/s
//   FillTail             168 MB/s          3.7 GB/s
//   CheckMode1           165 MB/s          3.6 GB/s
//   CheckForm1           201 MB/s          3.3 GB/s
//   CheckForm2           391 MB/s         11.0 GB/s
//
//   cmake -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVZI_BENCH=ON -DVZI_BUILD_TESTS=OFF
//   cmake --build build/bench --target bench_edc_ecc
//   build/bench/bench/bench_edc_ecc --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "edc_ecc.h"
#include "sector_synthesis.h"

namespace {

constexpr int kSectors = 256;  // 600 KB: stays in cache, so the figure is the code's

std::vector<uint8_t> RandomSectors(int mode) {
  std::vector<uint8_t> buffer(size_t(kSectors) * kRawSectorBytes);
  std::mt19937 random(mode);
  for (auto& b : buffer) b = uint8_t(random());
  for (int s = 0; s < kSectors; s++) {
    uint8_t* sector = &buffer[size_t(s) * kRawSectorBytes];
    BuildSectorHead(sector, uint32_t(150 + s), mode == 1 ? 1 : 2);
    if (mode == 1) FillMode1Tail(sector);
  }
  return buffer;
}

void MakeForm1(uint8_t* sector) {
  uint8_t sub[8] = {0, 0, 0x08, 0, 0, 0, 0x08, 0};
  memcpy(sector + 16, sub, 8);
  FillMode2Form1Tail(sector);
}

void FillTail(benchmark::State& state) {
  std::vector<uint8_t> sectors = RandomSectors(1);
  for (auto _ : state)
    for (int s = 0; s < kSectors; s++) FillMode1Tail(&sectors[size_t(s) * kRawSectorBytes]);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sectors.size()));
}

// The EDC alone, over the span a mode-1 sector covers.
void Edc(benchmark::State& state) {
  std::vector<uint8_t> sectors = RandomSectors(1);
  uint32_t edc = 0;
  for (auto _ : state)
    for (int s = 0; s < kSectors; s++) edc ^= ComputeEdc(&sectors[size_t(s) * kRawSectorBytes], kEdcOffset);
  benchmark::DoNotOptimize(edc);
  state.SetBytesProcessed(int64_t(state.iterations()) * kSectors * kEdcOffset);
}

void Check(benchmark::State& state, std::vector<uint8_t> sectors) {
  for (int s = 0; s < kSectors; s++)
    if (CheckRawSector(&sectors[size_t(s) * kRawSectorBytes]) != SectorFault::None)
      state.SkipWithError("bad sector");
  int faults = 0;
  for (auto _ : state)
    for (int s = 0; s < kSectors; s++)
      faults += CheckRawSector(&sectors[size_t(s) * kRawSectorBytes]) != SectorFault::None;
  benchmark::DoNotOptimize(faults);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sectors.size()));
}

void CheckMode1(benchmark::State& state) {
  Check(state, RandomSectors(1));
}

void CheckForm1(benchmark::State& state) {
  std::vector<uint8_t> sectors = RandomSectors(2);
  for (int s = 0; s < kSectors; s++) MakeForm1(&sectors[size_t(s) * kRawSectorBytes]);
  Check(state, sectors);
}

void CheckForm2(benchmark::State& state) {
  std::vector<uint8_t> sectors = RandomSectors(2);
  for (int s = 0; s < kSectors; s++) {
    uint8_t* sector = &sectors[size_t(s) * kRawSectorBytes];
    uint8_t sub[8] = {0, 0, 0x20, 0, 0, 0, 0x20, 0};
    memcpy(sector + 16, sub, 8);
    uint32_t edc = ComputeEdc(sector + 16, 2332);
    for (int i = 0; i < 4; i++) sector[2348 + i] = uint8_t(edc >> (8 * i));
  }
  Check(state, sectors);
}

}  // namespace

BENCHMARK(Edc);
BENCHMARK(FillTail);
BENCHMARK(CheckMode1);
BENCHMARK(CheckForm1);
BENCHMARK(CheckForm2);
BENCHMARK_MAIN();
