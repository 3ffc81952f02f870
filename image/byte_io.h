// Integer readers and writers over stdio streams and memory, in both byte
// orders, plus the forward skip and the small file queries the engine shares.
// VZI, WAV, ISO 9660 and CDI numbers are little-endian; MP3 frame headers and
// Nero fields are big-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// ---- stream readers: result 1, or 0 with *out = 0 when the file ends first
int ReadU16LE(FILE* file, uint32_t* out);
int ReadU32LE(FILE* file, uint32_t* out);
int ReadU16BE(FILE* file, uint32_t* out);
int ReadU32BE(FILE* file, uint32_t* out);
uint32_t ReadU32OrZero(FILE* file);  // ReadU32LE, 0 when it fails

// ---- stream writers: result 0 at the first failed write, else 1
int WriteU16LE(uint32_t value, FILE* file);
int WriteU32LE(uint32_t value, FILE* file);
int WriteMsf3(uint32_t value, FILE* file);  // low three bytes, then a zero byte

// ---- memory access
inline uint32_t GetU16LE(const uint8_t* b) {
  return b[0] | (uint32_t(b[1]) << 8);
}
inline uint32_t GetU32LE(const uint8_t* b) {
  return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint32_t GetU16BE(const uint8_t* b) {
  return (uint32_t(b[0]) << 8) | b[1];
}
inline uint32_t GetU32BE(const uint8_t* b) {
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
inline uint64_t GetU64LE(const uint8_t* b) {
  return GetU32LE(b) | (uint64_t(GetU32LE(b + 4)) << 32);
}
inline uint64_t GetU64BE(const uint8_t* b) {
  return (uint64_t(GetU32BE(b)) << 32) | GetU32BE(b + 4);
}
inline int PutU16LE(uint32_t v, uint8_t* b) {
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  return 2;
}
inline int PutU32LE(uint32_t v, uint8_t* b) {
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
  return 4;
}

// Moves n bytes forward (or back, when n < 0). Seekable files seek; others are
// read and the bytes dropped, so pipes work too. Result 1, or 0 when the
// seek fails or the file ends before n bytes could be dropped.
int SkipForward(FILE* file, int64_t n);

// Copies up to `bytes` from the descriptor `in` at *offset (which advances)
// to the descriptor `out` at its own position: copy_file_range, so the kernel
// moves the data, when both lie alike within a page; large plain reads and
// writes otherwise and where the kernel cannot copy. Result: the
// bytes copied (fewer at the end of `in`), -1 when writing failed.
int64_t CopyFileBytes(int in, int64_t* offset, int out, int64_t bytes);
// Writes all n bytes to the descriptor, again after an interruption.
// Result 1, or 0 when writing failed.
int WriteAll(int out, const void* bytes, size_t n);

// Opens a regular file for reading: a FIFO, device or folder is refused
// (errno EINVAL, or EISDIR for a folder) without blocking on it. Result: the
// descriptor, or -1.
int OpenRegularForReading(const char* path);
// 1 when path names a regular file (symbolic links followed). Judged by stat
// alone: opening a FIFO to test it would wait for a writer for ever, and a
// folder or a device has no length a track could be measured by. Every
// reader of an outside file asks this before it opens the file.
int IsRegularFile(const char* path);
// Size in bytes of a regular file, 0 for anything else or a missing one.
int64_t FileSize(const char* path);
// 1 when path names a regular file that may be read. Nothing is opened.
int FileExists(const char* path);
// 1 when anything at all stands at path (a folder, a FIFO, a symbolic link
// to nothing): for names about to be written, which must not replace what
// is there without a question.
int PathExists(const char* path);

// A stdio stream for bulk data with a buffer of its own (glibc ignores the
// size asked for when it allocates the buffer itself), and the owner of
// both: Close, or dropping the object, closes the stream, then frees the
// buffer it flushed through. Also holds a stream without such a buffer
// (Adopt), so that one owner closes whichever kind a caller opened.
class BufferedFile {
 public:
  BufferedFile() = default;
  BufferedFile(BufferedFile&& other) noexcept;
  BufferedFile& operator=(BufferedFile&& other) noexcept;
  ~BufferedFile() { Close(); }
  // Takes an open stream as it is (no buffer given); null is none.
  static BufferedFile Adopt(FILE* file);
  // Takes an open stream and gives it a buffer of its own.
  static BufferedFile WithBuffer(FILE* file);

  FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  int Close();  // fclose's result; 0 when nothing was open

 private:
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;  // outlives file_'s use of it
};

// Opens the file with fopen's mode; empty when it cannot be opened.
BufferedFile OpenBuffered(const char* path, const char* mode);
// The same for an open descriptor (fdopen): the stream owns it afterwards;
// when the stream cannot be made the descriptor stays the caller's.
BufferedFile AdoptBuffered(int fd, const char* mode);
// OpenRegularForReading as a buffered stream; empty when refused.
BufferedFile OpenRegularBuffered(const char* path);
