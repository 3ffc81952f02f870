#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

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
  rewind(m.f);
  EXPECT_EQ(ReadU32Raw(m.f), 0xFFCCBBAAu) << "a missing byte reads as 0xFF";
  EXPECT_EQ(ReadByteRaw(m.f), 0xFF);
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
}

}  // namespace
