// The LZ (Compress) decoder: the worked examples, every token code, length and literal
// run, malformed tokens, chunks stored and compressed, and cut-short chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "chunk_decoders.h"
#include "compressed_track.h"
#include "image_builder.h"
#include "lz_encoder.h"
#include "test_files.h"

namespace {

struct Decoded {
  Bytes output;
  int bytes;
  int terminated;
};

// The buffer starts zero-filled at full capacity and is then cut to the count the decoder returns,
// so comparing the output also checks its length. The zeros matter where a copy reads bytes that
// no token has written.
Decoded Decode(const Bytes& payload, int capacity = 32768, FILE* trace = nullptr) {
  Decoded d{Bytes(size_t(capacity), 0), 0, 0};
  d.bytes =
      DecodeLzPayload(payload.data(), int(payload.size()), d.output.data(), capacity, &d.terminated, trace);
  d.output.resize(size_t(d.bytes));
  return d;
}

Bytes Text(const char* s) {
  return Bytes(s, s + strlen(s));
}

TEST(LzDecoder, WorkedExamples) {
  // The first word, 0x00000F7C, gives its token codes from the low nibble up: C, 7, F. C takes
  // three literals as items 0 to 2; 7 copies 6 bytes from 2 items back, which is item 0, reading
  // ABC and then the ABC just written.
  Decoded abc = Decode({0x7C, 0x0F, 0, 0, 0x0C, 0, 0, 0, 0x41, 0x42, 0x43, 0x02, 0xFF});
  EXPECT_EQ(abc.output, Text("ABCABCABC"));
  EXPECT_TRUE(abc.terminated);
  Decoded a5 = Decode({0x4A, 0xF1, 0, 0, 0x41, 0x03, 0, 0, 0, 0xFF});
  EXPECT_EQ(a5.output, Text("AAAAA")) << "Match(0, 4) repeats the newest item's own output";
  EXPECT_TRUE(a5.terminated);
}

TEST(LzDecoder, TraceOfTheWorkedExample) {
  char* text = nullptr;
  size_t size = 0;
  FILE* trace = open_memstream(&text, &size);
  Decode({0x7C, 0x0F, 0, 0, 0x0C, 0, 0, 0, 0x41, 0x42, 0x43, 0x02, 0xFF}, 32768, trace);
  // The stream is closed first because open_memstream makes text and size valid only on a flush or
  // close; the buffer is then the caller's to free.
  fclose(trace);
  std::string t(text, size);
  free(text);
  EXPECT_EQ(t,
            "[DEBUG] Flag: C, Rest: 0x00000F7\n"
            "[DEBUG] SubF: 0 Rest: 0000000000000000000000000000110\n"
            "[DEBUG] O-Len: 3, Index: 0, Byte: 0\n\t41 42 43 \n"
            "[DEBUG] Flag: 7, Rest: 0x00000F\n"
            "[DEBUG] SubF: 0 Rest: 000000000000000000000000000011\n"
            "[DEBUG] P-Len: 6, Offset: 2(0002), Index: 3. Byte: 3\n\t41 42 43 41 42 43 \n"
            "[DEBUG] Flag: F, Rest: 0x00000\n"
            "[DEBUG] SubF: 1 Rest: 00000000000000000000000000001\n"
            "[DEBUG] SubF: 1 Rest: 0000000000000000000000000000\n"
            "[DEBUG] Catch the terminater\n");
}

TEST(LzDecoder, RoundTripsUseEveryTokenCode) {
  Bytes iso = RealIsoBlocks();
  Bytes mixed;
  Append(&mixed, TextBlocks(4));
  Append(&mixed, RandomBlocks(2, 7));
  Append(&mixed, Bytes(3000, 0));
  Append(&mixed, Bytes(iso.begin() + 16 * 2048, iso.begin() + 20 * 2048));
  // A full chunk of 32768 bytes, zero-padded if the pieces fall short, so that the indexes 30000
  // to 30599 written below exist.
  mixed.resize(32768);
  // Repeats far back, so that long offsets past 4096 items appear.
  for (size_t i = 0; i < 600; i++) mixed[30000 + i] = mixed[i * 3 % 600 + 100];
  const Bytes inputs[] = {mixed,
                          Bytes(32768, 0),
                          TextBlocks(16),
                          RandomBlocks(16, 1),
                          Bytes(iso.begin(), iso.begin() + 32768),
                          Bytes(iso.begin() + 32768, iso.begin() + 65536)};
  // Sums the encoder's counts over all inputs, since no single input has to use every token code.
  LzWriter total;
  for (const Bytes& in : inputs) {
    LzWriter stats;
    // Comparing addresses picks out the all-zero input; it works only because the loop variable is
    // a reference into the array.
    stats.useCode4ForNearest = &in == &inputs[1];
    Bytes payload = EncodeLzPayload(in.data(), in.size(), true, &stats);
    Decoded d = Decode(payload);
    EXPECT_TRUE(d.terminated);
    ASSERT_EQ(d.output, in) << &in - inputs;
    for (int c = 0; c < 16; c++) total.codeUses[c] += stats.codeUses[c];
    total.shortOffsets += stats.shortOffsets;
    total.longOffsets += stats.longOffsets;
    total.longOffsetsPast4096 += stats.longOffsetsPast4096;
  }
  // Without this check a round trip could pass while some token code was never decoded.
  for (int c = 0; c < 16; c++) EXPECT_GT(total.codeUses[c], 0) << "token code " << c;
  EXPECT_GT(total.shortOffsets, 0);
  EXPECT_GT(total.longOffsets, 0);
  EXPECT_GT(total.longOffsetsPast4096, 0);
}

TEST(LzDecoder, EveryLengthAndLiteralRun) {
  // Each literal run 1..280 and each match length 3..283 at a short and a long distance.
  LzWriter w;
  Bytes expected;
  // Output offset at which each item starts. Every literal byte is an item of its own, while a
  // match is one item whatever its length; distances count items, not bytes.
  std::vector<size_t> itemStarts;
  uint8_t next = 1;
  for (int n = 1; n <= 280; n++) {
    Bytes lit(static_cast<size_t>(n));
    for (uint8_t& b : lit) b = next++;
    w.Literals(lit.data(), n);
    for (int k = 0; k < n; k++) itemStarts.push_back(expected.size() + size_t(k));
    Append(&expected, lit);
  }
  for (int n = 3; n <= 283; n++) {
    for (int d : {n % 200, 300 + n, 4500 + n}) {
      if (n == 3 && d >= 4096) continue;
      // The literals make 39340 bytes and the matches add 120546, so the total of 159886 stays
      // below this limit, which is also the capacity given to Decode.
      if (expected.size() + size_t(n) > 200000) break;
      size_t src = itemStarts[itemStarts.size() - 1 - size_t(d)];
      ASSERT_TRUE(w.Match(d, n));
      itemStarts.push_back(expected.size());
      // Copied byte by byte because source and output may overlap: at n = 200 the first distance
      // is 0, the newest item has 199 bytes, and the last byte read is the first one this match
      // wrote.
      for (int k = 0; k < n; k++) expected.push_back(expected[src + size_t(k)]);
    }
  }
  w.Terminator();
  Decoded got = Decode(w.payload(), 200000);
  EXPECT_TRUE(got.terminated);
  EXPECT_EQ(got.output, expected);
  EXPECT_FALSE(w.Match(4096, 3)) << "no code carries length 3 from item 4096 back";
}

TEST(LzDecoder, MalformedTokensAreSkipped) {
  LzWriter w;
  const uint8_t abc[] = {'a', 'b', 'c'};
  w.Literals(abc, 3);
  w.Match(5, 3);  // d larger than the newest item: nothing written, no item
  // Had the skipped match registered an item, distance 2 would name item 1 and the output would be
  // abcbcb.
  w.Match(2, 3);  // still item 0 ("abc")
  w.Terminator();
  EXPECT_EQ(Decode(w.payload()).output, Text("abcabc"));

  LzWriter over;
  over.Literals(abc, 1);
  over.Match(0, 40);  // past a 32-byte output: registered, nothing written
  over.Match(0, 3);   // names the failed item: copies from where it would have started
  over.Terminator();
  EXPECT_EQ(Decode(over.payload(), 32).output, (Bytes{'a', 0, 0, 0}))
      << "the failed item starts at 1, so the copy repeats the zero-filled output";
}

// A failed match uses up a table entry but no output, so the output limit alone cannot bound the
// number of items.
TEST(LzDecoder, FailedMatchesNeverOverrunTheItemTable) {
  LzWriter w;
  const uint8_t x[] = {'x'};
  w.Literals(x, 1);
  for (int i = 0; i < 600; i++) w.Match(0, 283);  // too long for 64 bytes: each only registers an item
  // These would fit, as 1 + 3 is within 64 bytes, yet only x is expected: after so many failed
  // items they write nothing, and the decoder still reads on to the terminator.
  for (int i = 0; i < 50; i++) w.Match(0, 3);
  w.Terminator();
  Decoded d = Decode(w.payload(), 64);  // an item table of 65 entries
  EXPECT_TRUE(d.terminated);
  EXPECT_EQ(d.output, Text("x"));
}

TEST(LzDecoder, NoTerminator) {
  // The temporary buffer lives until the end of this full expression, so its pointer stays valid
  // during the encoding.
  Bytes payload = EncodeLzPayload(Bytes(4096, 'q').data(), 4096, false);
  Decoded d = Decode(payload);
  EXPECT_FALSE(d.terminated);
  EXPECT_EQ(d.output, Bytes(4096, 'q'));
}

// ---- chunks read from an image file

struct ChunkFile {
  TempDir dir;
  std::unique_ptr<DiscImage> image = std::make_unique<DiscImage>();
  explicit ChunkFile(const Bytes& chunk) {
    std::string path = dir.File("c.vzi");
    WriteFileBytes(path, chunk);
    // Runs before path and file are set, so that it cannot overwrite them.
    InitImage(image.get());
    image->path = "c.vzi";
    image->file = fopen(path.c_str(), "rb");
  }
  // The body runs before any member is destroyed, so image is still there to give its handle, and
  // the file is closed before dir goes.
  ~ChunkFile() { fclose(image->file); }
};

TEST(LzChunk, StoredAndCompressedChunks) {
  Bytes data = TextBlocks(16);
  BlockRun run{};
  run.blockSize = 2048;
  ChunkFile compressed(EncodeLzChunk(data.data(), data.size(), 2048));
  EXPECT_EQ(DecodeLzChunk(compressed.image.get(), &run, nullptr), 16);
  EXPECT_EQ(run.buffer, data);
  // The image keeps its own read position, which must agree with the real one after a chunk.
  EXPECT_EQ(compressed.image->position, ftello(compressed.image->file));

  Bytes partial(4096, 9);
  ChunkFile stored(EncodeLzChunk(partial.data(), partial.size(), 2048, true));
  EXPECT_EQ(DecodeLzChunk(stored.image.get(), &run, nullptr), 2) << "header 0x1000 stores two blocks";

  Bytes raw = RandomBlocks(18, 3);
  raw.resize(37632);
  // 16 * 2352 = 37632 bytes exceed the 0x7FFF in the header. Taken literally, 32767 bytes would
  // hold only 13 whole blocks, so this value has to stand for a full chunk of 16.
  ChunkFile full(EncodeLzChunk(raw.data(), raw.size(), 2352, true));
  run.blockSize = 2352;
  EXPECT_EQ(DecodeLzChunk(full.image.get(), &run, nullptr), 16) << "0x7FFF with 2352-byte blocks";
  EXPECT_EQ(Bytes(run.buffer.begin(), run.buffer.begin() + 37632), raw);
}

TEST(LzChunk, PartialFinalBlockIsNotCounted) {
  // 32767 = 15 * 2048 + 2047, one byte short of a sixteenth block.
  Bytes data(32767, 'z');
  Bytes chunk = EncodeLzChunk(data.data(), data.size(), 2048);
  // The top bit of the header, in its second byte, marks a compressed chunk. A stored one would
  // take the other path, where 0x7FFF means a full chunk.
  ASSERT_EQ(chunk[1] & 0x80, 0x80);
  ChunkFile f(chunk);
  BlockRun run{};
  run.blockSize = 2048;
  EXPECT_EQ(DecodeLzChunk(f.image.get(), &run, nullptr), 15);
}

// A chunk cut short decodes to nothing and the process goes on: the driver
// reports the short track and removes its output.
TEST(LzChunk, CutShortChunkDecodesToNothing) {
  Bytes chunk = EncodeLzChunk(TextBlocks(16).data(), 32768, 2048);
  chunk.resize(chunk.size() / 2);
  ChunkFile f(chunk);
  BlockRun run{};
  run.blockSize = 2048;
  EXPECT_EQ(DecodeLzChunk(f.image.get(), &run, nullptr), 0);
}

TEST(LzChunk, CutShortHandlerThatReturns) {
  // The handler outlives this test's objects, so it is reset at the end. The checks in between are
  // EXPECT, because a failing ASSERT would return early and leave it set for later tests.
  SetLzCutShortHandler([](const char*) {});
  Bytes chunk = {0x00, 0x10, 1, 2, 3};  // 4096 stored bytes announced, 3 present
  ChunkFile f(chunk);
  BlockRun run{};
  run.blockSize = 2048;
  EXPECT_EQ(DecodeLzChunk(f.image.get(), &run, nullptr), 0);
  EXPECT_EQ(run.count, 0);
  SetLzCutShortHandler(nullptr);
}

}  // namespace
