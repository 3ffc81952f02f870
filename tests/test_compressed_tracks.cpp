// Compressed tracks read through OpenImage / ReadFirstRun / ReadNextRun.
#include <gtest/gtest.h>

#include <memory>

#include "cd_address.h"
#include "chunk_encoding.h"
#include "compressed_track.h"
#include "disc_image.h"
#include "image_builder.h"
#include "lz_encoder.h"
#include "test_files.h"

namespace {

// Reads the current stream to its end; the first track's 16 unstored blocks are dropped.
Bytes ReadStored(DiscImage* image) {
  StreamRecord* s = image->currentStream;
  BlockRun run{};
  run.blockSize = s->track->blockSize;
  Bytes data;
  int n = ReadFirstRun(image, &run);
  // Track numbers count from 0 here. The first track's first run is the 16 blocks the image does
  // not store, so the loop drops that one run and keeps the later ones; a later track's first run
  // already holds stored data and must be kept.
  bool first = s->track->number == 0;
  while (n > 0) {
    // The block size is fixed at 2048 here, so this helper only suits tracks with that block size.
    if (!first) data.insert(data.end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * 2048);
    first = false;
    // A complete track ends here, before a read past its last block is asked for. A damaged chunk
    // ends the loop through n == 0 instead, and the caller then gets only the blocks handed out
    // before the damage.
    if (s->blocksDone >= s->track->length) break;
    n = ReadNextRun(image, &run);
  }
  return data;
}

struct Source {
  const char* name;
  Bytes blocks;  // stored blocks, from block 16 on
};

// The sizes are chosen around the 16-block chunk: 37 text blocks make two full chunks and one of
// 5, 40 zero blocks end in a chunk of 8. MultiTrackModes picks entries 0, 1 and 4 by position, so
// a new source belongs at the end.
std::vector<Source> Sources() {
  Bytes iso = RealIsoBlocks();
  Bytes mixed = TextBlocks(20);
  Append(&mixed, RandomBlocks(5, 9));
  Append(&mixed, Bytes(10 * 2048, 0));
  return {{"real ISO", Bytes(iso.begin() + 16 * 2048, iso.end())},
          {"text", TextBlocks(37)},
          {"zeros", Bytes(40 * 2048, 0)},
          {"random", RandomBlocks(21, 4)},
          {"mixed", mixed}};
}

TEST(CompressedTracks, SingleTrackLayouts) {
  TempDir dir;
  for (uint16_t layout : {1, 3, 6, 8}) {
    for (const Source& src : Sources()) {
      // Layouts 1 and 3 carry LZ (method 1), layouts 6 and 8 High Compress (method 2). The reader
      // has to derive the same method from the image alone, which the check on streams[0].method
      // confirms.
      int method = layout == 1 || layout == 3 ? 1 : 2;
      // The size given to the header counts the 32768 bytes of the 16 system area blocks, although
      // no stream holds them.
      Bytes image = SingleTrackImage(layout, uint32_t(src.blocks.size() + 32768));
      // These two layouts have four more bytes ahead of the chunk table. They must be added before
      // the stream is built, because the table holds absolute file offsets worked out from
      // image.size().
      if (layout == 3 || layout == 8) PutLE(&image, image.size(), 0, 4);
      HighCompressEncoder hc;
      Append(&image, CompressedStream(src.blocks, 2048, method, uint32_t(image.size()), &hc));
      std::string path = dir.File("s.vzi");
      WriteFileBytes(path, image);
      auto im = std::make_unique<DiscImage>();
      ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1) << layout << src.name;
      EXPECT_EQ(im->streams[0].method, method);
      EXPECT_EQ(ReadStored(im.get()), src.blocks) << layout << " " << src.name;
      CloseImage(im.get());
    }
  }
}

TEST(CompressedTracks, MultiTrackModes) {
  TempDir dir;
  std::vector<Source> sources = Sources();
  const Bytes& a = sources[0].blocks;  // first track: real ISO (LZ)
  const Bytes& b = sources[4].blocks;  // third track: mixed (High Compress)
  const Bytes& c = sources[1].blocks;  // fourth track: text (uncompressed)
  // Only the first track's length includes the 16 unstored blocks; the later tracks store every
  // block they have.
  uint32_t lenA = uint32_t(a.size() / 2048) + 16, lenB = uint32_t(b.size() / 2048),
           lenC = uint32_t(c.size() / 2048);
  HighCompressEncoder hc;
  // The streams are encoded before the directory is built, since the directory needs their offsets
  // and those depend on the compressed sizes. The first stream starts at 10102, right behind the
  // directory, and each later one where its predecessor ends.
  Bytes streamA = CompressedStream(a, 2048, 1, 10102, &hc);
  uint32_t offB = 10102 + uint32_t(streamA.size());
  Bytes streamB = CompressedStream(b, 2048, 2, offB, &hc);
  uint32_t offC = offB + uint32_t(streamB.size());
  // The 300 blocks between the first and third tracks belong to the WAV track, which takes up disc
  // addresses but no bytes in the image.
  uint32_t startB = lenA + 300, startC = startB + lenB;
  Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, lenA, 1, 10102, ""},
                                 {0x01, MsfFromBlock(lenA), lenA, lenA + 300, 2, 0, "x_02.wav"},
                                 {0x41, MsfFromBlock(startB), startB, startB + lenB, 5, offB, ""},
                                 {0x41, MsfFromBlock(startC), startC, startC + lenC, 0, offC, ""}});
  Append(&image, streamA);
  Append(&image, streamB);
  // Mode 0 is stored plain, so the blocks follow directly, with no chunk table or chunk headers.
  Append(&image, c);
  std::string path = dir.File("x.vzi");
  WriteFileBytes(path, image);
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1);
  // Four tracks but three streams: the WAV track lives in its own file and NextStream passes over
  // it.
  ASSERT_EQ(im->streamCount, 3);
  EXPECT_EQ(ReadStored(im.get()), a);
  ASSERT_EQ(NextStream(im.get()), 1);
  // Not a first track: all its blocks come from the file.
  BlockRun run{};
  run.blockSize = 2048;
  Bytes got;
  for (int n = ReadFirstRun(im.get(), &run); n > 0; n = ReadNextRun(im.get(), &run)) {
    got.insert(got.end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * 2048);
    if (im->currentStream->blocksDone >= int(lenB)) break;
  }
  EXPECT_EQ(got, b);
  ASSERT_EQ(NextStream(im.get()), 1);
  got.clear();
  for (int n = ReadFirstRun(im.get(), &run); n > 0; n = ReadNextRun(im.get(), &run)) {
    got.insert(got.end(), run.buffer.begin(), run.buffer.begin() + size_t(n) * 2048);
    if (im->currentStream->blocksDone >= int(lenC)) break;
  }
  EXPECT_EQ(got, c);
  CloseImage(im.get());
}

// High Compress tracks are decoded several chunks at a time where the
// encoder started the window afresh; wherever it did not, the chunks must
// still come out as in order, and so must the window the next track reads.
TEST(CompressedTracks, HighCompressRunsDecodeAsInOrder) {
  TempDir dir;
  Bytes text = TextBlocks(48 * 16 + 5);  // the text repeats every 18 KiB: chunks read their predecessors
  struct Case {
    const char* name;
    int runChunks;  // the program's encoder; -1: the test encoder in runs of 16, on into the next track
  };
  const Case cases[] = {{"runs of 16", 16},
                        {"every chunk alone", 1},
                        {"runs of 5", 5},
                        {"one run per track", 0},
                        {"the second track reads the first one's window", -1}};
  for (const Case& c : cases) {
    std::vector<Bytes> chunksA;
    // With the program's encoder this object encodes nothing before the second track, so that
    // track has no earlier window to refer to. In the -1 case it has already encoded the first
    // track and carries its window over.
    HighCompressEncoder hc;
    if (c.runChunks >= 0) {
      ChunkCoding coding;
      coding.method = 2;
      coding.runChunks = c.runChunks;
      coding.threads = 2;
      ChunkEncoder encoder;
      StartChunkEncoder(&encoder, coding);
      std::vector<EncodedChunk> coded;
      EncodeChunks(&encoder, text.data(), text.size(), 32768, 2048, &coded);
      for (EncodedChunk& e : coded) chunksA.push_back(e.bytes);
    } else {
      for (size_t at = 0; at < text.size(); at += 32768) {
        // Restarts at chunks 0, 16, 32 and 48, and not again after the last chunk, so the second
        // track continues from the window chunk 48 leaves.
        if (at / 32768 % 16 == 0) hc.StartTrack();
        chunksA.push_back(hc.EncodeChunk(&text[at], std::min<size_t>(32768, text.size() - at), 2048));
      }
    }
    // The second track's chunks read the window the first one left.
    Bytes second = Bytes(text.begin() + 7 * 2048, text.begin() + 40 * 2048);
    uint32_t lenA = uint32_t(text.size() / 2048) + 16, lenB = uint32_t(second.size() / 2048);
    Bytes streamA = ChunkStream(chunksA, 10102);
    uint32_t offB = 10102 + uint32_t(streamA.size()), startB = lenA + 150;
    Bytes streamB = CompressedStream(second, 2048, 2, offB, &hc);
    Bytes image = MultiTrackImage({{0x41, MsfFromBlock(16), 16, lenA, 5, 10102, ""},
                                   {0x41, MsfFromBlock(startB), startB, startB + lenB, 5, offB, ""}});
    Append(&image, streamA);
    Append(&image, streamB);
    std::string path = dir.File("r.vzi");
    WriteFileBytes(path, image);
    auto im = std::make_unique<DiscImage>();
    ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1) << c.name;
    // The first stream must be read to its end before NextStream, because the second may refer
    // back to the window it leaves.
    EXPECT_EQ(ReadStored(im.get()), text) << c.name;
    ASSERT_EQ(NextStream(im.get()), 1);
    EXPECT_EQ(ReadStored(im.get()), second) << c.name;
    CloseImage(im.get());
  }
}

TEST(CompressedTracks, LastChunkLongerThanTheTrack) {
  TempDir dir;
  Bytes blocks = TextBlocks(32);  // the track has 16 + 21 blocks; the chunks hold 32
  Bytes image = SingleTrackImage(1, 37 * 2048);
  HighCompressEncoder unused;
  Append(&image, CompressedStream(blocks, 2048, 1, uint32_t(image.size()), &unused));
  std::string path = dir.File("l.vzi");
  WriteFileBytes(path, image);
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1);
  BlockRun run{};
  run.blockSize = 2048;
  // The 37 blocks are used up as 16 unstored ones, 16 from the first chunk and 5 of the 16 in the
  // second.
  EXPECT_EQ(ReadFirstRun(im.get(), &run), 16);
  EXPECT_EQ(ReadNextRun(im.get(), &run), 16);
  EXPECT_EQ(ReadNextRun(im.get(), &run), 5) << "the run is cut to the blocks the track has left";
  CloseImage(im.get());
}

TEST(CompressedTracks, ChunkWithoutTerminatorStopsTheTrack) {
  TempDir dir;
  Bytes data = TextBlocks(16);
  Bytes payload = EncodeLzPayload(data.data(), data.size(), false);
  Bytes image = SingleTrackImage(1, 48 * 2048);
  // A hand-built chunk table: the 32 stored blocks span two chunks, so there are two 4-byte
  // entries. The first points just past the 8-byte table, the second stays zero and no chunk is
  // written for it.
  PutLE(&image, image.size(), uint32_t(image.size() + 8), 4);
  PutLE(&image, image.size(), 0, 4);
  // A chunk starts with a 2-byte little-endian header: the high bit set, the payload length in the
  // low 15 bits.
  PutLE(&image, image.size(), 0x8000 | uint32_t(payload.size()), 2);
  Append(&image, payload);
  std::string path = dir.File("n.vzi");
  WriteFileBytes(path, image);
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1);
  BlockRun run{};
  run.blockSize = 2048;
  ReadFirstRun(im.get(), &run);
  EXPECT_EQ(ReadNextRun(im.get(), &run), 0) << "its blocks are not handed out";
  EXPECT_EQ(run.count, 0);
  // Still the 16 unstored blocks from the first run; a failed chunk must not advance the count.
  EXPECT_EQ(im->streams[0].blocksDone, 16);
  // The token word's unused codes (0) ask for a byte past the payload.
  EXPECT_EQ(im->chunkFault, ChunkFault::PastPayload);
  CloseImage(im.get());
}

// A track of 8 chunks of which chunk 3 is damaged as each case says: the
// reader hands out chunks 0-2 and stops at chunk 3's first block (19 + 16 *
// 3 counted from the track's start, with the system area), keeping why.
struct Damage {
  const char* name;
  int method;                                              // 1 LZ, 2 High Compress
  void (*spoil)(Bytes* image, size_t chunk, size_t next);  // chunk: offset of chunk 3's header
  ChunkFault fault;
};

TEST(CompressedTracks, DamagedChunkStopsTheTrackAtItsFirstBlock) {
  // The header cases alter only the claimed length: 0xFFFF claims 32767 payload bytes, 0x8001 a
  // single one. The block type sits in the low four bits of the first payload byte, at c + 2,
  // behind the 2-byte header.
  const Damage cases[] = {
      {"LZ header length 0xFFFF", 1, [](Bytes* b, size_t c, size_t) { PutLE(b, c, 0xFFFF, 2); },
       ChunkFault::Trailing},
      {"LZ header length 0x8001", 1, [](Bytes* b, size_t c, size_t) { PutLE(b, c, 0x8001, 2); },
       ChunkFault::NoTerminator},
      {"LZ header one byte short", 1,
       [](Bytes* b, size_t c, size_t) { PutLE(b, c, GetU16LE(b->data() + c) - 1, 2); },
       ChunkFault::PastPayload},
      {"LZ terminator lost", 1, [](Bytes* b, size_t, size_t n) { (*b)[n - 1] ^= 0xFF; },
       ChunkFault::PastPayload},
      {"High Compress header length 0xFFFF", 2, [](Bytes* b, size_t c, size_t) { PutLE(b, c, 0xFFFF, 2); },
       ChunkFault::Trailing},
      {"High Compress header length 0x8001", 2, [](Bytes* b, size_t c, size_t) { PutLE(b, c, 0x8001, 2); },
       ChunkFault::BadLengthCode},
      {"High Compress block type 5", 2,
       [](Bytes* b, size_t c, size_t) { (*b)[c + 2] = uint8_t(((*b)[c + 2] & 0xF0) | 5); },
       ChunkFault::BadBlockType},
      {"cut in the middle of the chunk", 2, [](Bytes* b, size_t c, size_t n) { b->resize((c + n) / 2); },
       ChunkFault::CutShort},
      {"cut before its header", 1, [](Bytes* b, size_t c, size_t) { b->resize(c + 1); },
       ChunkFault::CutShort},
  };
  TempDir dir;
  Bytes blocks = TextBlocks(8 * 16);
  for (const Damage& d : cases) {
    Bytes image = SingleTrackImage(d.method == 1 ? 1 : 6, uint32_t(16 + 8 * 16) * 2048);
    const uint32_t table = uint32_t(image.size());
    HighCompressEncoder hc;
    Append(&image, CompressedStream(blocks, 2048, d.method, table, &hc));
    // Table entries are 4 bytes, so chunk 3's offset is at table + 12 and chunk 4's at table + 16.
    // Chunk 4's offset is also chunk 3's end, which is how a case reaches its last byte or its
    // middle.
    d.spoil(&image, GetU32LE(&image[table + 12]), GetU32LE(&image[table + 16]));
    std::string path = dir.File("d.vzi");
    WriteFileBytes(path, image);
    auto im = std::make_unique<DiscImage>();
    // Opening succeeds even when the file is cut short; the damage only shows once the chunk is
    // read.
    ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1) << d.name;
    EXPECT_EQ(ReadStored(im.get()), Bytes(blocks.begin(), blocks.begin() + 3 * 16 * 2048)) << d.name;
    // 16 unstored blocks and three chunks of 16 give 64; nothing of chunk 3 is counted.
    EXPECT_EQ(im->streams[0].blocksDone, 16 + 3 * 16) << d.name;
    EXPECT_EQ(im->chunkFault, d.fault) << d.name;
    CloseImage(im.get());
  }
}

// A chunk that decodes whole but to fewer blocks than it covers (an
// encoder that dropped a block) stops the track: every block after it
// would be handed out one place early.
TEST(CompressedTracks, ChunkOfFewerBlocksStopsTheTrack) {
  TempDir dir;
  Bytes blocks = TextBlocks(4 * 16);
  for (int method : {1, 2}) {
    std::vector<Bytes> chunks;
    HighCompressEncoder hc;
    for (int k = 0; k < 4; k++) {
      const uint8_t* at = &blocks[size_t(k) * 16 * 2048];
      // Chunk 1 gets 15 blocks while chunk 2 still starts at block 32, so block 31 is missing from
      // the stream although the track length counts it.
      const size_t size = (k == 1 ? 15 : 16) * 2048;
      if (method == 2) {
        chunks.push_back(hc.EncodeChunk(at, size, 2048));
      } else {
        Bytes chunk, payload = EncodeLzPayload(at, size);
        // EncodeLzPayload returns the bare payload, so the header is added here; EncodeChunk's
        // result goes into the stream as it is.
        PutLE(&chunk, 0, 0x8000 | uint32_t(payload.size()), 2);
        Append(&chunk, payload);
        chunks.push_back(chunk);
      }
    }
    Bytes image = SingleTrackImage(method == 1 ? 1 : 6, uint32_t(16 + 4 * 16) * 2048);
    Append(&image, ChunkStream(chunks, uint32_t(image.size())));
    std::string path = dir.File("s.vzi");
    WriteFileBytes(path, image);
    auto im = std::make_unique<DiscImage>();
    ASSERT_EQ(OpenImage(path.c_str(), im.get()), 1);
    // Chunk 1 is refused whole: its 15 good blocks are not handed out either, which leaves
    // blocksDone at 16 + 16 = 32.
    EXPECT_EQ(ReadStored(im.get()), Bytes(blocks.begin(), blocks.begin() + 16 * 2048)) << method;
    EXPECT_EQ(im->streams[0].blocksDone, 32) << method;
    EXPECT_EQ(im->chunkFault, ChunkFault::Short) << method;
    CloseImage(im.get());
  }
}

}  // namespace
