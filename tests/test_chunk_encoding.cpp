// Compressed streams made by the image writer's encoders, read back by the
// image reader: every image must give back its blocks exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "byte_io.h"
#include "cd_address.h"
#include "compressed_track.h"
#include "image_builder.h"
#include "disc_image.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

Bytes PadToBlocks(Bytes b) {
  b.resize((b.size() + 2047) / 2048 * 2048, 0);
  return b;
}

// Real inputs, made once: an ISO 9660 volume of documentation files
// (genisoimage; text and gzip files as the system has them) and an already
// compressed file (the volume through gzip -9).
struct RealInputs {
  Bytes docIso, compressed;
};

const RealInputs& Real() {
  static const RealInputs inputs = [] {
    TempDir dir;
    fs::create_directories(dir.File("doc"));
    uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec);
         !ec && it != fs::end(it) && total < (1 << 20); it.increment(ec)) {
      if (!it->is_regular_file() || it->is_symlink()) continue;
      fs::path to = dir.File("doc/" + std::to_string(total) + "_" + it->path().filename().string());
      if (fs::copy_file(it->path(), to, ec)) total += fs::file_size(to);
    }
    std::string iso = dir.File("doc.iso"), gz = dir.File("doc.gz");
    RealInputs in;
    if (std::system(("genisoimage -quiet -R -o '" + iso + "' '" + dir.File("doc") + "'").c_str()) == 0)
      in.docIso = ReadFileBytes(iso);
    if (std::system(("gzip -9 -c '" + iso + "' > '" + gz + "'").c_str()) == 0)
      in.compressed = PadToBlocks(ReadFileBytes(gz));
    return in;
  }();
  return inputs;
}

struct TrackData {
  Bytes stored;  // the blocks the image stores (a first track's from block 16 on)
};

struct Written {
  std::string path;
  int64_t stored = 0, rejected = 0;  // chunks over all tracks
};

// Writes an image of data tracks (the first one's 16 system-area blocks not
// stored), every one coded as `coding` says, in batches as a packer passes them.
Written WriteImage(const std::string& path, const std::vector<Bytes>& tracks, const ChunkCoding& coding) {
  auto image = NewDiscImage();
  int start = 0;
  for (size_t i = 0; i < tracks.size(); i++) {
    TrackRecord& t = image->tracks[i];
    t.type = kTrackData;
    t.blockSize = 2048;
    t.start = start;
    t.length = int(tracks[i].size() / 2048) + (i == 0 ? 16 : 0);
    start += t.length;
    AddStream(image.get(), int(i), vzi::kMethodNone, vzi::kFirstDataOffset);
  }
  image->trackCount = int(tracks.size());
  image->discFlags = kDiscHasData;
  image->totalMsf = MsfFromBlock(uint32_t(start));
  FILE* f = fopen(path.c_str(), "w+b");
  EXPECT_TRUE(f && WriteImageHeader(image.get(), f));
  image->file = f;
  Written w{path};
  for (size_t i = 0; i < tracks.size(); i++) {
    image->currentStream = &image->streams[i];
    image->currentStream->blocksDone = i == 0 ? 16 : 0;
    auto stream = std::make_unique<CompressedStreamWriter>();
    EXPECT_EQ(BeginCompressedStream(image.get(), stream.get(), coding), 1);
    size_t batch = size_t(ChunksPerBatch(&stream->encoder)) * 16 * 2048;
    for (size_t at = 0; at < tracks[i].size(); at += batch) {
      int blocks = int(std::min(batch, tracks[i].size() - at) / 2048);
      EXPECT_EQ(WriteCompressedBlocks(image.get(), stream.get(), tracks[i].data() + at, blocks), blocks);
    }
    EXPECT_EQ(FinishCompressedStream(image.get(), stream.get()), 1);
    w.stored += stream->encoder.chunksStored;
    w.rejected += stream->encoder.chunksRejected;
  }
  EXPECT_TRUE(WriteImageHeader(image.get(), f));
  fclose(f);
  return w;
}

// Every stored block of every stream, as the reader hands them out.
std::vector<Bytes> ReadTracks(const std::string& path) {
  auto im = std::make_unique<DiscImage>();
  std::vector<Bytes> out;
  if (!OpenImage(path.c_str(), im.get())) return out;
  for (int k = 0; k < im->streamCount; k++) {
    if (k > 0 && !NextStream(im.get())) break;
    StreamRecord* s = im->currentStream;
    BlockRun run{};
    run.blockSize = 2048;
    Bytes data;
    int n = ReadFirstRun(im.get(), &run);
    if (s->track->number != 0 && n > 0)
      data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + n * 2048);
    while (s->blocksDone < s->track->length && (n = ReadNextRun(im.get(), &run)) > 0)
      data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + n * 2048);
    out.push_back(data);
  }
  CloseImage(im.get());
  return out;
}

// The ChunkTable of the stream whose table lies at `at`: chunks + 1 values,
// the first just past the table, each the offset of a chunk, the last the end.
void ExpectTable(const Bytes& file, uint32_t at, int chunks, uint32_t end) {
  std::vector<uint32_t> v;
  for (int k = 0; k <= chunks; k++) v.push_back(GetU32LE(&file[at + 4 * size_t(k)]));
  EXPECT_EQ(v.front(), at + 4 * uint32_t(chunks + 1));
  EXPECT_EQ(v.back(), end);
  for (int k = 0; k < chunks; k++) {
    uint32_t h = GetU16LE(&file[v[size_t(k)]]);
    uint32_t bytes = h & 0x8000 ? h & 0x7FFF : h == 0x7FFF ? 32768 : h;
    EXPECT_EQ(v[size_t(k)] + 2 + bytes, v[size_t(k) + 1]) << "chunk " << k;
  }
}

TEST(ChunkEncoding, RealDataRoundTripsInEveryScheme) {
  const RealInputs& real = Real();
  ASSERT_GT(real.docIso.size(), 32768u * 8) << "genisoimage made no volume";
  const Bytes doc(real.docIso.begin() + 32768, real.docIso.end());
  Bytes second = real.compressed;
  Append(&second, Bytes(50 * 2048, 0));  // zeros, ending in a short chunk
  struct Case {
    int method, runChunks, threads, level;
  } cases[] = {{1, 1, 1, 6},  {1, 1, 2, 6}, {2, 1, 2, 6}, {2, 16, 1, 6},
               {2, 16, 2, 1}, {2, 0, 1, 9}, {2, 0, 2, 6}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " run " + std::to_string(c.runChunks) + " threads " +
                 std::to_string(c.threads) + " level " + std::to_string(c.level));
    ChunkCoding coding;
    coding.method = c.method;
    coding.runChunks = c.runChunks;
    coding.threads = c.threads;
    coding.level = c.level;
    coding.verify = true;
    Written w = WriteImage(dir.File("r.vzi"), {doc, second}, coding);
    EXPECT_EQ(w.rejected, 0);
    std::vector<Bytes> back = ReadTracks(w.path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0] == doc);
    EXPECT_TRUE(back[1] == second);
    Bytes file = ReadFileBytes(w.path);
    EXPECT_LT(file.size(), 10102 + doc.size() + second.size()) << "coding made nothing smaller";
    uint32_t second_at = GetU32LE(&file[512 + 137 + 9]);
    ExpectTable(file, 10102, int((doc.size() / 2048 + 15) / 16), second_at);
    ExpectTable(file, second_at, int((second.size() / 2048 + 15) / 16), uint32_t(file.size()));
    EXPECT_EQ(file[512 + 8], c.method == 1 ? 1 : 5) << "track mode";
  }
}

// A chunk that coding does not make smaller is stored: 16 blocks under the
// header 0x7FFF, a short last chunk under its byte count.
TEST(ChunkEncoding, IncompressibleChunksAreStored) {
  TempDir dir;
  Bytes noise = RandomBlocks(16 * 3 + 5, 7);
  for (int method : {1, 2}) {
    ChunkCoding coding;
    coding.method = method;
    Written w = WriteImage(dir.File("n.vzi"), {Bytes(2048 * 16, 0), noise}, coding);
    EXPECT_EQ(w.stored, 4) << method;
    Bytes file = ReadFileBytes(w.path);
    uint32_t at = GetU32LE(&file[512 + 137 + 9]);
    uint32_t first = GetU32LE(&file[at]), last = GetU32LE(&file[at + 12]);
    EXPECT_EQ(GetU16LE(&file[first]), 0x7FFFu);
    EXPECT_EQ(GetU16LE(&file[last]), 5u * 2048);
    EXPECT_TRUE(ReadTracks(w.path)[1] == noise);
  }
}

// The decoder's window runs on from chunk to chunk, but only through coded
// chunks: a chunk repeating a coded one costs next to nothing when the run
// reaches back, while one repeating a stored chunk can only be stored.
TEST(ChunkEncoding, HighCompressWindowFollowsCodedChunksOnly) {
  Bytes half = RandomBlocks(8, 3), noise = RandomBlocks(16, 5);
  Bytes coded = half;
  Append(&coded, Bytes(8 * 2048, 0));  // codes to about half its size
  Bytes track = coded;
  Append(&track, coded);
  Append(&track, noise);
  Append(&track, noise);
  TempDir dir;
  for (int run : {0, 1}) {
    ChunkCoding coding;
    coding.method = 2;
    coding.runChunks = run;
    coding.verify = true;
    Written w = WriteImage(dir.File("w.vzi"), {Bytes(2048 * 16, 0), track}, coding);
    EXPECT_EQ(w.rejected, 0);
    Bytes file = ReadFileBytes(w.path);
    uint32_t at = GetU32LE(&file[512 + 137 + 9]);
    auto chunkBytes = [&](int k) {
      return GetU32LE(&file[at + 4 * size_t(k) + 4]) - GetU32LE(&file[at + 4 * size_t(k)]);
    };
    if (run == 0)
      EXPECT_LT(chunkBytes(1), 1000u) << "the repeat refers to the chunk before";
    else
      EXPECT_GT(chunkBytes(1), 16000u) << "chunks coded apart";
    EXPECT_EQ(GetU16LE(&file[GetU32LE(&file[at + 12])]), 0x7FFFu) << "noise after stored noise is stored";
    EXPECT_TRUE(ReadTracks(w.path)[1] == track);
  }
}

// A coded chunk that does not decode to its bytes never reaches the file.
TEST(ChunkEncoding, CheckStoresChunksThatDecodeWrongly) {
  const Bytes text = TextBlocks(16 * 4);
  TempDir dir;
  for (int method : {1, 2}) {
    ChunkCoding coding;
    coding.method = method;
    coding.verify = true;
    coding.tamper = [](std::vector<uint8_t>* chunk) {
      (*chunk)[2] ^= 0x55;
    };  // the first token, or the block header
    Written w = WriteImage(dir.File("t.vzi"), {Bytes(2048 * 16, 0), text}, coding);
    EXPECT_EQ(w.rejected, 5) << method;
    EXPECT_TRUE(ReadTracks(w.path)[1] == text) << method;
  }
}

}  // namespace
