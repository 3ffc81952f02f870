// Packs one track file into an uncompressed VZI image with the engine's
// track list and writer, for the benchmarks: make_image track.iso out.vzi
#include <cstdio>
#include <memory>

#include "byte_io.h"
#include "disc_image.h"
#include "track_list.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_image TRACKFILE IMAGE\n");
    return 2;
  }
  auto image = std::make_unique<DiscImage>();
  InitImage(image.get());
  if (!AddTrackFile(image.get(), argv[1])) {
    fprintf(stderr, "make_image: %s is no track file\n", argv[1]);
    return 1;
  }
  FILE* in = OpenBuffered(argv[1], "rb");
  FILE* out = OpenBuffered(argv[2], "wb");
  if (!in || !out) {
    perror("make_image");
    return 1;
  }
  image->file = out;
  StreamRecord* s = &image->streams[0];
  const TrackRecord* t = s->track;
  if (!WriteImageHeader(image.get(), out)) return 1;
  s->dataOffset = ftello(out);
  // The first 16 blocks are never stored.
  fseeko(in, int64_t(16) * t->blockSize, SEEK_SET);
  s->blocksDone = 16;
  BlockRun run{};
  run.blockSize = t->blockSize;
  run.buffer.resize(size_t(16) * size_t(t->blockSize));
  size_t got;
  while ((got = fread(run.buffer.data(), size_t(t->blockSize), 16, in)) > 0) {
    run.count = int(got);
    if (WriteRun(&run, image.get()) != int(got)) return 1;
  }
  if (!WriteImageHeader(image.get(), out) || CloseBuffered(out) != 0) return 1;
  CloseBuffered(in);
  return 0;
}
