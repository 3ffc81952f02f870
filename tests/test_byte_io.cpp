// The byte and file utilities of the engine: byte-order readers at the end of a file,
// packed MSF, writers that notice failed writes, forward skips on files and pipes, file
// queries, the owner of a buffered stream, and the kernel copy.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "byte_io.h"
#include "test_files.h"

namespace {

struct MemFile {
  explicit MemFile(Bytes b) : bytes(std::move(b)) { f = fmemopen(bytes.data(), bytes.size(), "rb"); }
  ~MemFile() { fclose(f); }
  Bytes bytes;
  FILE* f;
};

// A non-seekable stream holding bytes, as a pipe delivers them.
FILE* PipeOf(const Bytes& bytes) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fds[1]);
  return fdopen(fds[0], "rb");
}

TEST(ByteIo, ReadersInBothOrders) {
  MemFile m({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78});
  uint32_t v;
  EXPECT_EQ(ReadU16LE(m.f, &v), 1);
  EXPECT_EQ(v, 0x1234u);
  EXPECT_EQ(ReadU32LE(m.f, &v), 1);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(ReadU16BE(m.f, &v), 1);
  EXPECT_EQ(v, 0x1234u);
  EXPECT_EQ(ReadU32BE(m.f, &v), 1);
  EXPECT_EQ(v, 0x12345678u);
}

TEST(ByteIo, ReadersAtEndOfFile) {
  MemFile m({0xAA, 0xBB, 0xCC});
  uint32_t v = 99;
  EXPECT_EQ(ReadU32LE(m.f, &v), 0);
  EXPECT_EQ(v, 0u);
  rewind(m.f);
  EXPECT_EQ(ReadU32OrZero(m.f), 0u);
}

TEST(ByteIo, WriteMsf3RoundTrip) {
  TempDir dir;
  std::string path = dir.File("msf");
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_EQ(WriteMsf3(0xAB123456, f), 1) << "the fourth byte is always written as zero";
  ASSERT_EQ(WriteU16LE(0xBEEF, f), 1);
  ASSERT_EQ(WriteU32LE(0x01020304, f), 1);
  fclose(f);
  EXPECT_EQ(ReadFileBytes(path), (Bytes{0x56, 0x34, 0x12, 0x00, 0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01}));
  f = fopen(path.c_str(), "rb");
  uint32_t v;
  ReadU32LE(f, &v);
  EXPECT_EQ(v, 0x00123456u);
  fclose(f);
}

TEST(ByteIo, WritersReportFailedWrites) {
  FILE* f = fopen("/dev/full", "wb");
  ASSERT_NE(f, nullptr);
  setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(WriteU32LE(1, f), 0);
  EXPECT_EQ(WriteMsf3(1, f), 0);
  fclose(f);
}

TEST(ByteIo, SkipForwardSeekableAndPipe) {
  Bytes bytes(10000);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i % 251);
  MemFile m(bytes);
  EXPECT_EQ(SkipForward(m.f, 9000), 1);
  EXPECT_EQ(getc(m.f), 9000 % 251);
  EXPECT_EQ(SkipForward(m.f, -9001), 1) << "seekable files may go back";
  EXPECT_EQ(getc(m.f), 0);

  FILE* p = PipeOf(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(SkipForward(p, 9000), 1);
  EXPECT_EQ(getc(p), 9000 % 251);
  EXPECT_EQ(SkipForward(p, -5), 0) << "a pipe cannot go back";
  EXPECT_EQ(SkipForward(p, 5000), 0) << "the pipe ends first";
  fclose(p);
}

TEST(ByteIo, FileQueries) {
  TempDir dir;
  WriteFileBytes(dir.File("x"), Bytes(1234, 1));
  EXPECT_EQ(FileSize(dir.File("x").c_str()), 1234);
  EXPECT_EQ(FileExists(dir.File("x").c_str()), 1);
  EXPECT_EQ(FileSize(dir.File("missing").c_str()), 0);
  EXPECT_EQ(FileExists(dir.File("missing").c_str()), 0);
  EXPECT_EQ(IsRegularFile(dir.File("x").c_str()), 1);
}

// A folder, a FIFO and a device are not files to read: none of them is
// opened to find that out (opening a FIFO waits for a writer for ever).
TEST(ByteIo, OnlyRegularFilesCount) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  MakeFifo(dir.File("fifo"));
  for (std::string path :
       {dir.File("folder"), dir.File("fifo"), std::string("/dev/null"), std::string("/")}) {
    int answers = ResultWithin(10, [&] {
      return IsRegularFile(path.c_str()) * 1 + FileExists(path.c_str()) * 2 +
             (FileSize(path.c_str()) != 0) * 4;
    });
    EXPECT_EQ(answers, 0) << path;
    EXPECT_EQ(PathExists(path.c_str()), 1) << path << ": yet something stands there";
  }
  EXPECT_EQ(PathExists(dir.File("missing").c_str()), 0);
}

// A buffered stream has one owner: moving it hands the stream on, and its
// close reports what the last flush met (a full disk shows only there).
TEST(ByteIo, BufferedFileOwnsItsStream) {
  TempDir dir;
  BufferedFile first = OpenBuffered(dir.File("out").c_str(), "wb");
  ASSERT_TRUE(first);
  BufferedFile second = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_GE(fputs("kept", second.get()), 0);
  EXPECT_EQ(first.Close(), 0) << "nothing to close";
  EXPECT_EQ(second.Close(), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("out")), Bytes({'k', 'e', 'p', 't'}));

  BufferedFile full = OpenBuffered("/dev/full", "wb");
  ASSERT_TRUE(full);
  EXPECT_EQ(fwrite("data", 1, 4, full.get()), 4u) << "still in the buffer";
  EXPECT_NE(full.Close(), 0);
  EXPECT_FALSE(OpenRegularBuffered(dir.File("missing").c_str()));
}

// Positions alike and unlike within a page (an image's data starts after a
// header of any size): the same bytes, a stop at the end of the input, and a
// failed write reported.
TEST(ByteIo, CopyFileBytesAlignedAndNot) {
  TempDir dir;
  Bytes source(600 * 1024 + 77);
  for (size_t i = 0; i < source.size(); i++) source[i] = uint8_t((i * 7 + i / 4096) % 253);
  WriteFileBytes(dir.File("in"), source);
  int in = open(dir.File("in").c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  struct Case {
    int64_t from, outAt, bytes, expect;
  };
  const Case cases[] = {
      {0, 0, 500000, 500000},
      {8192, 4096, 300000, 300000},
      {10102, 0, 400000, 400000},                                     // an image's data after its header
      {3, 4000, int64_t(source.size()), int64_t(source.size()) - 3},  // ends with the input
  };
  for (const Case& c : cases) {
    std::string outPath = dir.File("out");
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    ASSERT_EQ(write(out, Bytes(size_t(c.outAt), 0xEE).data(), size_t(c.outAt)), c.outAt);
    int64_t offset = c.from;
    EXPECT_EQ(CopyFileBytes(in, &offset, out, c.bytes), c.expect) << "from " << c.from;
    EXPECT_EQ(offset, c.from + c.expect);
    close(out);
    Bytes got = ReadFileBytes(outPath);
    ASSERT_EQ(got.size(), size_t(c.outAt + c.expect));
    EXPECT_TRUE(std::equal(got.begin() + c.outAt, got.end(), source.begin() + c.from)) << "from " << c.from;
  }
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  int64_t offset = 5;
  EXPECT_EQ(CopyFileBytes(in, &offset, full, 100000), -1);
  close(full);
  close(in);
}

}  // namespace
