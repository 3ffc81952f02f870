// A Nero file's bytes through the chunk chain, and the TINF test.
#include <memory>

#include "disc_layout.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = WriteFuzzFile("disc.nrg", data, size);
  auto layout = std::make_unique<DiscLayout>();
  ReadNrgFile(path.c_str(), layout.get());
  NrgStartsWithTinf(path.c_str());
  return 0;
}
