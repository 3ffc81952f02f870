// Reads bytes as a DAT file and matches a disc against it.
#include <cstdint>
#include <string>

#include "dat_catalogue.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = WriteFuzzFile("input.dat", data, size);
  DatCatalogue dats;
  std::string error;
  if (dats.Load(path, &error))
    dats.Match({{2352, "0000000000000000000000000000000000000000"},
                {4704, "da39a3ee5e6b4b0d3255bfef95601890afd80709"}});
  return 0;
}
