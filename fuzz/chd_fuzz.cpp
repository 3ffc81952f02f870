// A CHD file's bytes through the reader: opened, then every hunk and every
// track's sectors read (a bounded number, so a large map stays quick).
#include <memory>

#include "chd_reader.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = WriteFuzzFile("disc.chd", data, size);
  std::unique_ptr<chdread::ChdDisc> disc;
  chdread::ChdProblem problem;
  // The file as its own parent: a parent reference is followed when its SHA-1 fits.
  if (chdread::OpenChd(path.c_str(), path.c_str(), &disc, &problem) != ReadResult::Ok) return 0;
  chdread::ChdCursor cursor;
  chdread::HunkFault fault;
  std::vector<uint8_t> hunk(disc->header.hunkBytes);
  for (size_t n = 0; n < disc->map.size() && n < 64; n++)
    chdread::ReadChdHunk(*disc, &cursor, n, hunk.data(), &fault);
  uint8_t sector[2352], subcode[96];
  for (size_t t = 0; t < disc->tracks.size(); t++)
    for (int s = 0; s < disc->tracks[t].frames && s < 256; s++)
      chdread::ReadChdSector(*disc, &cursor, int(t), s, sector, subcode, &fault);
  return 0;
}
