// A CloneCD control file's text through the reader, beside a small image.
#include <memory>

#include "disc_layout.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool image = [] {
    static const uint8_t sector[2352] = {};
    WriteFuzzFile("disc.img", sector, sizeof sector);
    return true;
  }();
  (void)image;
  std::string path = WriteFuzzFile("disc.ccd", data, size);
  auto layout = std::make_unique<DiscLayout>();
  ReadCloneCdFile(path.c_str(), layout.get());
  return 0;
}
