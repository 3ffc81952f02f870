// Writes seed files of the DiscJuggler and Nero fuzz targets with the test
// generators: make_fuzz_seeds_foreign <fuzz/corpus folder>.
#include <cstdio>
#include <string>

#include "foreign_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_fuzz_seeds_foreign <fuzz/corpus folder>\n");
    return 2;
  }
  std::string corpus = argv[1];
  CdiTrackSpec mode1{150, 1000, 1, 0, 1150, 0, 1150}, audio{150, 500, 0, 1150, 650, 2, 650};
  CdiTrackSpec second{150, 300, 2, 12700, 450, 1, 450};
  for (int n = 1; n <= 5; n++) {
    CdiTrackSpec a = audio;
    if (n == 1) a.sizeCode = 3;
    WriteFileBytes(corpus + "/cdi/layout" + std::to_string(n), MakeCdi(n, {{mode1, a}, {second}}, 64));
  }
  std::vector<NrgCue> cues = {{0x41, 0, 0, 0}, {0x41, 1, 0, 0}, {0x41, 1, 1, 150}, {0x01, 2, 0, 9000},
                              {0x01, 2, 1, 9150}, {0x01, 0xAA, 1, 20000}};
  WriteFileBytes(corpus + "/nrg/dao", MakeNrg(64, {NrgCues(cues), NrgDaoi({{2048, 0}, {2352, 4096}}),
                                                   NrgChunk("SINF", Bytes(4, 0)), NrgEnd()}));
  WriteFileBytes(corpus + "/nrg/etnf", MakeNrg(64, {NrgCues(cues), NrgDaoi({{2048, 0}}),
                                                    NrgEtnfChunk({{0, 4096, 0, 0}, {4096, 2352, 7, 100}}), NrgEnd()}));
  WriteFileBytes(corpus + "/nrg/cues_only", MakeNrg(0, {NrgCues(cues), NrgEnd()}));
  return 0;
}
