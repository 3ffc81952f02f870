// The High Compress decoder: round trips, block headers, code counts and code sets,
// the whole window, checkpoint and resume, invalid or cut-short data, the output limit,
// and tokens where the fast loop hands over to the careful one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "chunk_decoders.h"
#include "compressed_track.h"
#include "deflate_encoder.h"
#include "image_builder.h"
#include "test_files.h"

namespace {

// ---- hand-made blocks, for the cases the encoder never produces

struct Op {
  int symbol;  // literal/length symbol
  int extraBits = 0, extra = 0;
  int dist = -1;  // distance code
  int distBits = 0, distExtra = 0;
};

struct HandBlock {
  int header = 3;
  std::vector<uint8_t> lit = std::vector<uint8_t>(257, 0), dist = {1};
  std::vector<std::pair<int, int>> rle;  // code-length symbols; empty: each length as itself
  std::vector<Op> body;

  Bytes Build() const {
    std::vector<std::pair<int, int>> seq = rle;
    if (seq.empty()) {
      for (uint8_t l : lit) seq.push_back({l, 0});
      for (uint8_t l : dist) seq.push_back({l, 0});
    }
    std::vector<uint32_t> freq(19, 0);
    for (auto& s : seq) freq[size_t(s.first)]++;
    std::vector<uint8_t> clLen;
    HuffmanLengths(freq, 7, &clLen);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    BitWriter w;
    w.Put(uint32_t(header), 4);
    w.Put(uint32_t(lit.size() - 257), 5);
    w.Put(uint32_t(dist.size() - 1), 6);
    w.Put(15, 4);
    for (int i = 0; i < 19; i++) w.Put(clLen[size_t(order[i])], 3);
    auto clCode = CanonicalCodes(clLen), litCode = CanonicalCodes(lit), distCode = CanonicalCodes(dist);
    static const int extra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (auto& s : seq) {
      w.PutCode(clCode[size_t(s.first)], clLen[size_t(s.first)]);
      if (extra[s.first]) w.Put(uint32_t(s.second), extra[s.first]);
    }
    for (const Op& op : body) {
      w.PutCode(litCode[size_t(op.symbol)], lit[size_t(op.symbol)]);
      if (op.extraBits) w.Put(uint32_t(op.extra), op.extraBits);
      if (op.dist >= 0) {
        w.PutCode(distCode[size_t(op.dist)], dist[size_t(op.dist)]);
        if (op.distBits) w.Put(uint32_t(op.distExtra), op.distBits);
      }
    }
    return w.Finish();
  }
};

// "A" then end of block, with two one-bit literal/length codes.
HandBlock LetterA() {
  HandBlock b;
  b.lit['A'] = 1;
  b.lit[256] = 1;
  b.body = {{'A'}, {256}};
  return b;
}

// Each block through a fresh window, unless one is given.
int Inflate(const Bytes& payload, Bytes* out, size_t capacity = 32768, InflateWindow* window = nullptr) {
  std::unique_ptr<InflateWindow> fresh;
  if (!window) window = (fresh = NewInflateWindow()).get();
  out->assign(capacity, 0);
  int n = InflateBlock(window, out->data(), capacity, payload.data(), payload.size());
  out->resize(size_t(n));
  return n;
}

// Bytes of a geometric spread: value v about twice as rare as v - 1, so the
// rare ones get codes of up to 15 bits, longer than the tables' roots.
Bytes SkewedBlocks(int blocks, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size_t(blocks) * 2048);
  for (uint8_t& b : out) b = uint8_t(__builtin_ctz(rng() | 0x80000000u) * 7);
  return out;
}

// ---- tests

TEST(DeflateDecoder, RoundTrips) {
  Bytes iso = RealIsoBlocks();
  const Bytes inputs[] = {TextBlocks(16),
                          Bytes(32768, 0),
                          RandomBlocks(16, 5),
                          Bytes(iso.begin(), iso.begin() + 32768),
                          Bytes(iso.begin() + 32768, iso.begin() + 65536),
                          TextBlocks(3),
                          SkewedBlocks(16, 6)};
  for (const Bytes& in : inputs) {
    HighCompressEncoder enc;
    Bytes payload = enc.EncodeBlock(in.data(), in.size());
    Bytes out;
    EXPECT_EQ(Inflate(payload, &out), int(in.size()));
    EXPECT_EQ(out, in) << &in - inputs;
  }
}

TEST(DeflateDecoder, BlockHeaderMustBe3Or7) {
  Bytes text = TextBlocks(4);
  HighCompressEncoder enc;
  Bytes payload = enc.EncodeBlock(text.data(), text.size(), 3);
  for (int header = 0; header < 16; header++) {
    Bytes p = payload;
    p[0] = uint8_t((p[0] & 0xF0) | header);
    Bytes out;
    int n = Inflate(p, &out);
    if (header == 3 || header == 7) {
      EXPECT_EQ(out, text) << header;
    } else {
      EXPECT_EQ(n, 0) << header;
    }
  }
}

TEST(DeflateDecoder, CodeCountLimits) {
  Bytes text = TextBlocks(1);
  HighCompressEncoder enc;
  Bytes payload = enc.EncodeBlock(text.data(), text.size());
  for (int hlit : {30, 31}) {  // 287 and 288 literal/length codes
    Bytes p = payload;
    p[0] = uint8_t((p[0] & 0x0F) | (hlit & 0xF) << 4);
    p[1] = uint8_t((p[1] & 0xFE) | hlit >> 4);
    Bytes out;
    EXPECT_EQ(Inflate(p, &out), 0) << hlit;
  }
  // 64 distance codes (HDIST 63) are accepted; 6 bits cannot declare more.
  HandBlock b = LetterA();
  b.dist.assign(64, 0);
  b.dist[0] = b.dist[63] = 1;
  b.lit.resize(259, 0);
  b.lit[258] = 2;  // length 4
  b.lit['A'] = 2;
  b.lit[256] = 1;
  b.body = {{'A'}, {258, 0, 0, 0}, {256}};  // "A" then 4 bytes from distance 1
  Bytes out;
  EXPECT_EQ(Inflate(b.Build(), &out), 5);
  EXPECT_EQ(out, Bytes(5, 'A'));
}

TEST(DeflateDecoder, DistanceCode63ReachesTheWholeWindow) {
  HighCompressEncoder enc;
  Bytes first = RandomBlocks(16, 11), second = first;
  second[5000] ^= 0xFF;
  Bytes c1 = enc.EncodeBlock(first.data(), first.size()), c2 = enc.EncodeBlock(second.data(), second.size());
  EXPECT_EQ(enc.longestDistance, 32768) << "code 63 with extra 4095";
  Bytes out;
  auto window = NewInflateWindow();
  ASSERT_EQ(Inflate(c1, &out, 32768, window.get()), 32768);
  ASSERT_EQ(Inflate(c2, &out, 32768, window.get()), 32768);
  EXPECT_EQ(out, second) << "the second chunk reads what the first left in the window";
  int bits, value;
  EXPECT_EQ(DistanceCode(32768, &bits, &value), 63);
  EXPECT_EQ(bits, 12);
  EXPECT_EQ(value, 4095);
}

// A reader of random access keeps the window after each chunk and decodes a
// later chunk from it alone; reach says which chunks need no such copy.
TEST(DeflateDecoder, CheckpointAndResume) {
  Bytes iso = RealIsoBlocks();
  ASSERT_GE(iso.size(), size_t(4 * 32768));
  HighCompressEncoder enc;  // one window through all four chunks
  std::vector<Bytes> payloads;
  for (size_t k = 0; k < 4; k++) payloads.push_back(enc.EncodeBlock(iso.data() + k * 32768, 32768));
  auto window = NewInflateWindow();
  std::vector<Bytes> saved;
  std::vector<size_t> reach;
  Bytes out;
  for (size_t k = 0; k < 4; k++) {
    ASSERT_EQ(Inflate(payloads[k], &out, 32768, window.get()), 32768) << k;
    EXPECT_EQ(out, Bytes(iso.begin() + k * 32768, iso.begin() + (k + 1) * 32768)) << k;
    reach.push_back(window->reach);
    saved.emplace_back(InflateWindowBytes(window.get()),
                       InflateWindowBytes(window.get()) + kInflateWindowBytes);
  }
  EXPECT_EQ(reach[0], 0u) << "the first chunk has nothing before it";
  size_t dependent = 0;
  for (size_t k = 1; k < 4; k++) {
    auto later = NewInflateWindow();
    RestoreInflateWindow(later.get(), saved[k - 1].data());
    ASSERT_EQ(Inflate(payloads[k], &out, 32768, later.get()), 32768) << k;
    EXPECT_EQ(out, Bytes(iso.begin() + k * 32768, iso.begin() + (k + 1) * 32768)) << "resumed at " << k;
    EXPECT_EQ(later->reach, reach[k]) << k;
    if (reach[k] == 0) continue;
    dependent++;
    auto other = NewInflateWindow();  // another window: what it read is missing
    RestoreInflateWindow(other.get(), Bytes(kInflateWindowBytes, 0xA5).data());
    Inflate(payloads[k], &out, 32768, other.get());
    EXPECT_NE(out, Bytes(iso.begin() + k * 32768, iso.begin() + (k + 1) * 32768)) << k;
  }
  EXPECT_GT(dependent, 0u) << "the fixture should have a chunk that reads the window";
}

TEST(DeflateDecoder, CodeSetChecks) {
  struct Case {
    const char* name;
    HandBlock block;
    int result;
  };
  std::vector<Case> cases;
  cases.push_back({"valid", LetterA(), 1});
  HandBlock zeroDist = LetterA();
  zeroDist.dist = {0};
  cases.push_back({"all distance lengths zero, though unused", zeroDist, 0});
  HandBlock zeroDist64 = LetterA();
  zeroDist64.dist.assign(64, 0);
  cases.push_back({"64 zero distance lengths", zeroDist64, 0});
  HandBlock over = LetterA();
  over.lit['B'] = 1;
  cases.push_back({"over-subscribed", over, 0});
  HandBlock incomplete = LetterA();
  incomplete.lit[256] = 2;
  cases.push_back({"incomplete", incomplete, 0});
  HandBlock single = LetterA();
  single.dist = {0, 0, 0, 1};
  cases.push_back({"a single one-bit distance code", single, 1});
  HandBlock repeat = LetterA();
  repeat.rle = {{18, 'A' - 11}, {1, 0}, {18, 138 - 11}, {18, 256 - 'A' - 1 - 138 - 11}, {1, 0}, {17, 0}};
  cases.push_back({"repeat past the end of the lengths", repeat, 0});
  HandBlock repeatFits = LetterA();
  repeatFits.rle = {{18, 'A' - 11}, {1, 0}, {18, 138 - 11}, {18, 256 - 'A' - 1 - 138 - 11}, {1, 0}, {1, 0}};
  cases.push_back({"the same lengths written with runs", repeatFits, 1});
  HandBlock startRepeat = LetterA();
  startRepeat.rle = {{16, 0}, {18, 'A' - 3 - 11}, {1, 0}, {18, 127}, {18, 256 - 'A' - 1 - 138 - 11}, {1, 0},
                     {1, 0}};
  cases.push_back({"16 at the start repeats a zero", startRepeat, 1});
  for (Case& c : cases) {
    Bytes out;
    int n = Inflate(c.block.Build(), &out);
    EXPECT_EQ(n, c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(out, Bytes{'A'}) << c.name;
    }
  }
}

TEST(DeflateDecoder, InvalidCodeInTheData) {
  HandBlock b = LetterA();
  b.lit[256] = 0;
  b.lit['A'] = 1;  // a single one-bit code: accepted, but the other bit pattern means nothing
  Bytes p = b.Build();
  Bytes out;
  EXPECT_EQ(Inflate(p, &out), 0);
}

TEST(DeflateDecoder, OddPayloadIsReadAsWords) {
  int tested = 0;
  for (int blocks = 1; blocks <= 8 && tested < 2; blocks++) {
    Bytes text = TextBlocks(blocks);
    HighCompressEncoder enc;
    Bytes payload = enc.EncodeBlock(text.data(), text.size());
    if (payload.back() != 0) continue;
    payload.pop_back();  // an odd size: the last word is completed with zero bits
    Bytes exact(payload.begin(), payload.end());
    Bytes out;
    EXPECT_EQ(Inflate(exact, &out), int(text.size()));
    EXPECT_EQ(out, text);
    tested++;
  }
  EXPECT_GT(tested, 0);
  Bytes out;
  EXPECT_EQ(Inflate({0x03, 0x00, 0x00}, &out), 0) << "three bytes, then 1-bits, decode to nothing valid";
}

TEST(DeflateDecoder, OutputLimit) {
  Bytes big = TextBlocks(17);  // 34816 bytes in one block
  HighCompressEncoder enc;
  Bytes payload = enc.EncodeBlock(big.data(), big.size());
  Bytes out;
  EXPECT_EQ(Inflate(payload, &out, 32768), 32768) << "never past the caller's buffer";
  EXPECT_EQ(out, Bytes(big.begin(), big.begin() + 32768));
  HighCompressEncoder again;
  payload = again.EncodeBlock(big.data(), big.size());
  EXPECT_EQ(Inflate(payload, &out, 40000), 33792) << "the block's own limit";
}

// The fast loop stops 16 bytes before the end of the payload; the tokens
// there are decoded by the careful loop. A prefix of n random literals moves
// the last tokens (a literal run, matches of 258 bytes at distance 1, and a
// match 1600 bytes back with 10 extra bits) across that point bit by bit.
TEST(DeflateDecoder, TokensAcrossTheEndOfTheFastLoop) {
  Bytes random = RandomBlocks(1, 9), far = RandomBlocks(1, 10);
  far.resize(1400);
  for (size_t n = 0; n < 96; n++) {
    Bytes data(random.begin(), random.begin() + ptrdiff_t(n));
    Append(&data, far);
    data.insert(data.end(), 600, 'x');
    data.insert(data.end(), far.begin(), far.begin() + 200);
    HighCompressEncoder enc;
    Bytes payload = enc.EncodeBlock(data.data(), data.size());
    Bytes out;
    ASSERT_EQ(Inflate(payload, &out), int(data.size())) << n;
    ASSERT_EQ(out, data) << n;
  }
}

// Matches that read the window from its very first byte, that run from the
// window into the chunk, and the longest match ending exactly at the end of
// the output.
TEST(DeflateDecoder, MatchesAtTheEdgesOfTheHistory) {
  Bytes window(kInflateWindowBytes);
  for (size_t i = 0; i < window.size(); i++) window[i] = uint8_t(i * 7 + i / 256);
  HandBlock b;
  b.lit.assign(286, 0);
  b.lit['A'] = 1;
  b.lit[256] = 2;
  b.lit[285] = 2;  // length 258
  b.dist.assign(64, 0);
  b.dist[0] = b.dist[23] = b.dist[62] = b.dist[63] = 2;  // distances 1, 31 + 1 bit, (unused), 28673 + 12 bits
  const Op fromWindowStart = {285, 0, 0, 63, 12, 4095};  // distance 32768 at output 0: window byte 0
  b.body = {fromWindowStart, {285, 0, 0, 63, 12, 4095}, {'A'}, {'A'}, {285, 0, 0, 23, 1, 1}};
  // Matches of 258 at distance 1 fill the output from 776 to 32768, the
  // last one ending exactly there.
  for (int k = 0; k < 124; k++) b.body.push_back({285, 0, 0, 0});
  b.body.push_back({256});
  Bytes expect(window.begin(), window.begin() + 516);
  expect.push_back('A');
  expect.push_back('A');
  for (int k = 0; k < 258; k++) expect.push_back(expect[expect.size() - 32]);
  while (expect.size() < 32768) expect.push_back(expect.back());
  ASSERT_EQ(expect.size(), 32768u);
  Bytes payload = b.Build();
  for (size_t capacity : {size_t(32768), size_t(32767), size_t(40000)}) {
    auto state = NewInflateWindow();
    RestoreInflateWindow(state.get(), window.data());
    Bytes out;
    EXPECT_EQ(Inflate(payload, &out, capacity, state.get()), int(std::min<size_t>(capacity, 32768)));
    EXPECT_EQ(out, Bytes(expect.begin(), expect.begin() + ptrdiff_t(out.size()))) << capacity;
    EXPECT_EQ(state->reach, 32768u) << "the first match read window byte 0";
    EXPECT_EQ(Bytes(InflateWindowBytes(state.get()), InflateWindowBytes(state.get()) + kInflateWindowBytes),
              expect)
        << "the window is the chunk";
  }
}

// A malformed block of about 100 KiB: the history slides twice; the caller
// gets the block's first 33792 bytes, and window index i the last byte
// written at a position of i modulo 32768.
TEST(DeflateDecoder, BlockLongerThanTheHistory) {
  HandBlock b;
  b.lit.assign(286, 0);
  b.lit['A'] = b.lit['B'] = 2;
  b.lit[256] = 3;
  b.lit[285] = 3;
  b.lit[257] = 2;  // length 3
  b.dist = {1};
  b.body = {{'A'}};
  for (int k = 0; k < 400; k++) b.body.push_back({285, 0, 0, 0});
  b.body.push_back({'B'});
  for (int k = 0; k < 200; k++) b.body.push_back({257, 0, 0, 0});
  b.body.push_back({256});
  Bytes expect(1 + 400 * 258, 'A');
  expect.insert(expect.end(), 1 + 200 * 3, 'B');
  auto state = NewInflateWindow();
  Bytes out;
  ASSERT_EQ(Inflate(b.Build(), &out, 40000, state.get()), 33792);
  EXPECT_EQ(out, Bytes(expect.begin(), expect.begin() + 33792));
  Bytes window(kInflateWindowBytes);
  for (size_t p = 0; p < expect.size(); p++) window[p % kInflateWindowBytes] = expect[p];
  EXPECT_EQ(Bytes(InflateWindowBytes(state.get()), InflateWindowBytes(state.get()) + kInflateWindowBytes),
            window);
}

TEST(DeflateDecoder, CutShortPayloadNeverHangs) {
  Bytes text = TextBlocks(16);
  HighCompressEncoder enc;
  Bytes payload = enc.EncodeBlock(text.data(), text.size());
  for (size_t keep : {size_t(0), size_t(1), size_t(2), payload.size() / 2}) {
    Bytes cut(payload.begin(), payload.begin() + keep);
    Bytes out;
    EXPECT_NE(Inflate(cut, &out), int(text.size())) << keep;
  }
  // The rarest symbol, end of block, tends to get the all-ones code: the
  // 1-bits past the end can complete a block whose last bytes are missing.
  Bytes nearlyAll(payload.begin(), payload.end() - 2);
  Bytes out;
  EXPECT_LE(Inflate(nearlyAll, &out), 32768);
}

// ---- chunks read from an image file

TEST(DeflateChunk, StoredCompressedAndCutShort) {
  TempDir dir;
  HighCompressEncoder enc;
  Bytes text = TextBlocks(16), tail = TextBlocks(3);
  Bytes file = enc.EncodeChunk(text.data(), text.size(), 2048);
  Append(&file, enc.EncodeChunk(tail.data(), tail.size(), 2048, 3, true));
  Bytes cut = enc.EncodeChunk(text.data(), text.size(), 2048);
  cut.resize(cut.size() - 10);
  Append(&file, cut);
  std::string path = dir.File("d.vzi");
  WriteFileBytes(path, file);
  auto image = std::make_unique<DiscImage>();
  InitImage(image.get());
  image->file = fopen(path.c_str(), "rb");
  BlockRun run{};
  run.blockSize = 2048;
  EXPECT_EQ(DecodeDeflateChunk(image.get(), &run), 16);
  EXPECT_EQ(run.buffer, text);
  EXPECT_EQ(DecodeDeflateChunk(image.get(), &run), 3);
  EXPECT_EQ(Bytes(run.buffer.begin(), run.buffer.begin() + 3 * 2048), tail);
  EXPECT_EQ(DecodeDeflateChunk(image.get(), &run), 0) << "cut short";
  EXPECT_EQ(run.count, 0);
  EXPECT_EQ(image->position, int64_t(file.size()));
  fclose(image->file);
}

}  // namespace
