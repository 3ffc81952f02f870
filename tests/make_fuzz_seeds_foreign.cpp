// Writes seed files of the DiscJuggler, Nero and MDS fuzz targets with the
// test generators: make_fuzz_seeds_foreign <fuzz/corpus folder>. The TOC
// seeds are plain text sheets, written by hand.
#include <cstdio>
#include <string>

#include "foreign_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_fuzz_seeds_foreign <fuzz/corpus folder>\n");
    return 2;
  }
  std::string corpus = argv[1];
  // The totals are pregap plus length: 150 + 1000 = 1150 for the data track, 150 + 500 = 650 for
  // the audio track, which starts where the first one ends.
  CdiTrackSpec mode1{150, 1000, 1, 0, 1150, 0, 1150}, audio{150, 500, 0, 1150, 650, 2, 650};
  CdiTrackSpec second{150, 300, 2, 12700, 450, 1, 450};
  for (int n = 1; n <= 5; n++) {
    CdiTrackSpec a = audio;
    // Only layout 1 carries size code 3 for its audio track; the other four layouts keep 2.
    if (n == 1) a.sizeCode = 3;
    WriteFileBytes(corpus + "/cdi/layout" + std::to_string(n), MakeCdi(n, {{mode1, a}, {second}}, 64));
  }
  // NrgCues turns these sector numbers into minute, second and frame: 9150 becomes 02:02:00. Track
  // 2 has its index 0 150 sectors before its index 1.
  std::vector<NrgCue> cues = {{0x41, 0, 0, 0},    {0x41, 1, 0, 0},    {0x41, 1, 1, 150},
                              {0x01, 2, 0, 9000}, {0x01, 2, 1, 9150}, {0x01, 0xAA, 1, 20000}};
  WriteFileBytes(corpus + "/nrg/dao", MakeNrg(64, {NrgCues(cues), NrgDaoi({{2048, 0}, {2352, 4096}}),
                                                   NrgChunk("SINF", Bytes(4, 0)), NrgEnd()}));
  WriteFileBytes(corpus + "/nrg/etnf",
                 MakeNrg(64, {NrgCues(cues), NrgDaoi({{2048, 0}}),
                              NrgEtnfChunk({{0, 4096, 0, 0}, {4096, 2352, 7, 100}}), NrgEnd()}));
  // With no data bytes the chunk list starts at offset 0, and that is what the footer holds.
  WriteFileBytes(corpus + "/nrg/cues_only", MakeNrg(0, {NrgCues(cues), NrgEnd()}));

  // Later versions, with small tracks that lie inside the file.
  Bytes sectors(6 * 2352, 0x5A);
  // Here the addresses are signed and track 1 begins at -150. Track 2 has a pregap of one sector
  // (2 to 3) and the disc ends at 5, in step with the byte offsets given to NrgDaox below.
  std::vector<NrgCue> cuex = {{0x41, 0, 0, -150}, {0x41, 1, 0, -150}, {0x41, 1, 1, 0},
                              {0x21, 2, 0, 2},    {0x21, 2, 1, 3},    {0x01, 0xAA, 1, 5}};
  WriteFileBytes(
      corpus + "/nrg/v2_dao",
      MakeNrgWithFooter(
          sectors,
          {NrgCuex(cuex), NrgDaox({{2352, 5, 0, 0, 2 * 2352}, {2352, 7, 2 * 2352, 3 * 2352, 5 * 2352}}),
           NrgChunk("CDTX", Bytes(18, 0x80)), NrgChunk("SINF", {0, 0, 0, 2}), NrgChunk("MTYP", {0, 0, 0, 1}),
           NrgEnd()},
          2));
  // Two sectors, then three: the second track starts at byte 2 * 2352 and ends at sector 5 of the
  // 6 stored.
  std::vector<NrgEtnf> tao = {{0, 2 * 2352, 5, 0}, {2 * 2352, 3 * 2352, 7, 2}};
  WriteFileBytes(
      corpus + "/nrg/v2_tao",
      MakeNrgWithFooter(sectors, {NrgEtn2Chunk(tao), NrgChunk("SINF", {0, 0, 0, 2}), NrgEnd()}, 2));
  WriteFileBytes(corpus + "/nrg/v1_tao", MakeNrgWithFooter(sectors, {NrgEtnfChunk(tao), NrgEnd()}, 1));

  for (uint32_t version : {0x80000004u, 0x80000005u, 0x80000006u}) {
    // One flag is set for 0x80000006 only, the other for 0x80000005 and 0x80000006, so the three
    // versions give track records of three different lengths.
    std::vector<CdiTrackV35> tracks = {{1, 2, 1, 149, 2, version == 0x80000006u, version != 0x80000004u},
                                       {1, 1, 0, 152, 0}};
    char name[32];
    // The low digit names the seed: 0x80000005 gives versioned_5.
    snprintf(name, sizeof name, "/cdi/versioned_%x", version & 0xF);
    WriteFileBytes(corpus + name,
                   MakeCdiVersioned(version, {tracks, {{1, 1, 2, 11400, 4}}}, Bytes(8 * 2448, 0x11)));
  }

  // Track 1 fills sectors 0 and 1, sector 2 is the pregap of track 2, and track 2 starts at sector
  // 3, byte 3 * 2352. Only the descriptor is written, not the data file it names.
  std::vector<MdsTrack> disc = {{0xAA, 0, 0x14, 1, 2352, 0, 0, 150, 2},
                                {0xA9, 0, 0x10, 2, 2352, 3, 3 * 2352, 1, 2}};
  WriteFileBytes(corpus + "/mds/mixed", MakeMds(1, 3, {disc}, "*.mdf"));
  WriteFileBytes(corpus + "/mds/wide_name", MakeMds(1, 5, {disc}, "OTHER.MDF", true));
  // Two sessions of one track each, with 2448-byte sectors. The second starts at 11403, the 3
  // sectors of the first plus a gap of 11400, yet its bytes follow directly at 3 * 2448.
  WriteFileBytes(corpus + "/mds/sessions_sub", MakeMds(1, 3,
                                                       {{{0xEA, 8, 0x14, 1, 2448, 0, 0, 150, 3}},
                                                        {{0xEB, 8, 0x14, 2, 2448, 11403, 3 * 2448, 150, 2}}},
                                                       "*.mdf"));
  return 0;
}
