// A DiscJuggler file's bytes through all five descriptor layouts.
#include <memory>

#include "disc_layout.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = WriteFuzzFile("disc.cdi", data, size);
  auto layout = std::make_unique<DiscLayout>();
  ReadCdiFile(path.c_str(), layout.get());
  return 0;
}
