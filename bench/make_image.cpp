// Packs one track file into a VZI image for the benchmarks:
//   make_image TRACKFILE IMAGE          uncompressed, with the engine's track list and writer
//   make_image --lz|--hc DATA IMAGE     DATA (whole 2048-byte blocks) as one compressed track,
//                                       coded by the test encoders (LZ / High Compress)
#include <cstdio>
#include <cstring>
#include <memory>

#include "byte_io.h"
#include "compressed_track.h"
#include "disc_image.h"
#include "image_builder.h"
#include "track_list.h"
#include "vzi_format.h"

static int Uncompressed(const char* trackPath, const char* imagePath) {
  auto image = std::make_unique<DiscImage>();
  InitImage(image.get());
  if (!AddTrackFile(image.get(), trackPath)) {
    fprintf(stderr, "make_image: %s is no track file\n", trackPath);
    return 1;
  }
  BufferedFile input = OpenBuffered(trackPath, "rb");
  BufferedFile output = OpenBuffered(imagePath, "wb");
  FILE* in = input.get();
  FILE* out = output.get();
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
  return WriteImageHeader(image.get(), out) && output.Close() == 0 ? 0 : 1;
}

// The data become the stored blocks of a single track whose 16 system-area
// blocks are not stored (they decode as zeros).
static int Compressed(int method, const char* dataPath, const char* imagePath) {
  Bytes data = ReadFileBytes(dataPath);
  data.resize(data.size() / 2048 * 2048);
  Bytes image =
      SingleTrackImage(method == 1 ? vzi::kLayoutLz : vzi::kLayoutDeflate, uint32_t(data.size() + 16 * 2048));
  HighCompressEncoder hc;
  Append(&image, CompressedStream(data, 2048, method, uint32_t(image.size()), &hc));
  WriteFileBytes(imagePath, image);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3) return Uncompressed(argv[1], argv[2]);
  if (argc == 4 && (!strcmp(argv[1], "--lz") || !strcmp(argv[1], "--hc")))
    return Compressed(!strcmp(argv[1], "--lz") ? 1 : 2, argv[2], argv[3]);
  fprintf(stderr, "usage: make_image TRACKFILE IMAGE | make_image --lz|--hc DATA IMAGE\n");
  return 2;
}
