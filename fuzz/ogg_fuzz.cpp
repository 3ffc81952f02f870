// An Ogg Vorbis file through the page walk that measures its length and,
// when that accepts it, through the decoder that -c and packing use.
#include <cstdint>
#include <cstdio>

#include "fuzz_file.h"
#include "ogg_decoding.h"
#include "ogg_length.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  OggLength length;
  int measured = MeasureOggStream(file, &length);
  fclose(file);
  if (!measured) return 0;
  const std::string path = WriteFuzzFile("fuzz.ogg", data, size);
  // A piece from the middle, as a sheet's track cut from the file asks for.
  const int64_t total = int64_t(length.samples < (1u << 20) ? length.samples : (1u << 20)) * 4;
  DecodeOggToCdAudio(path.c_str(), total / 32 * 4, total / 8 * 4,
                     [](const uint8_t*, size_t) { return true; });
  return 0;
}
