// An MDS descriptor's bytes through the reader, beside a small data file.
#include <memory>

#include "disc_layout.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool files = [] {
    static const uint8_t sectors[8 * 2448] = {};
    WriteFuzzFile("disc.mdf", sectors, sizeof sectors);
    WriteFuzzFile("OTHER.MDF", sectors, 6 * 2352);
    return true;
  }();
  (void)files;
  std::string path = WriteFuzzFile("disc.mds", data, size);
  auto layout = std::make_unique<DiscLayout>();
  ReadMdsFile(path.c_str(), layout.get());
  return 0;
}
