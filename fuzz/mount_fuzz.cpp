// The reading path behind --mount: bytes as a VZI image, its files (sheet,
// BINs, track files) read at offsets and sizes drawn from the bytes, as a
// program reading the mounted folder would, in any order.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "chunk_decoders.h"
#include "conversion_options.h"
#include "fuzz_file.h"
#include "disc_image.h"
#include "mounted_disc.h"
#include "track_table_check.h"
#include "vzi_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLzCutShortHandler([](const char*) {});
  std::string path = WriteFuzzFile("image.vzi", data, size);
  static const ConversionOptions options;  // a missing settings file's
  // Opened as the mount opens it: a table the check refuses is not mounted.
  std::unique_ptr<DiscImage> image = NewDiscImage();
  if (!OpenImage(path.c_str(), image.get())) return 0;
  if (!CheckTrackTableOf(image.get(), path, false).faults.empty()) return 0;
  std::unique_ptr<DiscSource> source = VziSource::Open(std::move(image), VziSource::Access::AtRandom);
  if (!source) return 0;
  auto disc = std::make_unique<MountedDisc>(std::move(source), options, false);
  uint32_t seed = uint32_t(size);
  for (size_t i = 0; i < size && i < 64; i++) seed = seed * 31 + data[i];
  std::mt19937 random(seed);
  std::vector<uint8_t> buffer(131072);
  for (int i = 0; i < 64; i++) {
    const size_t index = random() % disc->files().size();
    const int64_t fileSize = disc->files()[index].size;
    const int64_t offset = fileSize > 0 ? int64_t(random() % uint64_t(fileSize + 4096)) : 0;
    const size_t length = 1 + random() % buffer.size();
    MessageRequest fault;
    disc->Read(index, offset, length, buffer.data(), &fault);
  }
  return 0;
}
