// Parses bytes as a VZI image and reads every run of every stream, then the
// chunk table, as a conversion and a track relocation would.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "chunk_decoders.h"
#include "disc_image.h"

static void ReadAllStreams(DiscImage* image) {
  for (int k = 0; k < image->streamCount; k++) {
    if (k > 0 && !NextStream(image)) return;
    StreamRecord* s = image->currentStream;
    BlockRun run{};
    run.blockSize = s->track->blockSize;
    if (!ReadFirstRun(image, &run)) return;
    while (s->blocksDone < s->track->length && ReadNextRun(image, &run) > 0) {
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A cut-short LZ chunk ends the program by design; here it only ends the run.
  SetLzCutShortHandler([](const char*) {});
  auto image = std::make_unique<DiscImage>();
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  image->path = "/fuzz/image.vzi";
  if (ParseImage(file, image.get())) {
    ReadAllStreams(image.get());
    ChunkTable table;
    ReadChunkTable(image.get(), &table);
  }
  fclose(file);
  return 0;
}
