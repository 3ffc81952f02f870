// Integer readers/writers, forward skip and file queries (see byte_io.h).
#include "byte_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>
#include <mutex>
#include <unordered_map>

static int ReadBytes(FILE* file, int count, int bigEndian, uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < count; i++) {
    int c = getc(file);
    if (c == EOF) {
      *out = 0;
      return 0;
    }
    if (bigEndian)
      value = (value << 8) | uint32_t(c);
    else
      value |= uint32_t(c) << (8 * i);
  }
  *out = value;
  return 1;
}

int ReadU16LE(FILE* file, uint32_t* out) { return ReadBytes(file, 2, 0, out); }
int ReadU32LE(FILE* file, uint32_t* out) { return ReadBytes(file, 4, 0, out); }
int ReadU16BE(FILE* file, uint32_t* out) { return ReadBytes(file, 2, 1, out); }
int ReadU32BE(FILE* file, uint32_t* out) { return ReadBytes(file, 4, 1, out); }

uint32_t ReadU32OrZero(FILE* file) {
  uint32_t v;
  ReadU32LE(file, &v);
  return v;
}

int ReadByteRaw(FILE* file) { return getc(file) & 0xFF; }  // EOF (-1) becomes 0xFF

uint32_t ReadU32Raw(FILE* file) {
  uint32_t value = 0;
  for (int i = 0; i < 4; i++) value |= uint32_t(ReadByteRaw(file)) << (8 * i);
  return value;
}

static int WriteBytes(uint32_t value, int count, FILE* file) {
  for (int i = 0; i < count; i++)
    if (putc(int((value >> (8 * i)) & 0xFF), file) == EOF) return 0;
  return 1;
}

int WriteU16LE(uint32_t value, FILE* file) { return WriteBytes(value, 2, file); }
int WriteU32LE(uint32_t value, FILE* file) { return WriteBytes(value, 4, file); }
int WriteMsf3(uint32_t value, FILE* file) {
  return WriteBytes(value & 0xFFFFFF, 3, file) && putc(0, file) != EOF;
}

int SkipForward(FILE* file, int64_t n) {
  if (n == 0) return 1;
  if (ftello(file) >= 0) return fseeko(file, n, SEEK_CUR) == 0;
  if (n < 0) return 0;
  char scratch[4096];
  while (n > 0) {
    size_t want = n < int64_t(sizeof scratch) ? size_t(n) : sizeof scratch;
    size_t got = fread(scratch, 1, want, file);
    if (got == 0) return 0;
    n -= int64_t(got);
  }
  return 1;
}

int64_t FileSize(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  int64_t size = 0;
  if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  fclose(f);
  return size < 0 ? 0 : size;
}

int FileExists(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  fclose(f);
  return 1;
}

// ---- buffered streams: the buffer of each open stream, freed at close
static constexpr size_t kStreamBufferBytes = 512 * 1024;
static std::mutex bufferLock;
static std::unordered_map<FILE*, char*> streamBuffers;

FILE* OpenBuffered(const char* path, const char* mode) {
  FILE* f = fopen(path, mode);
  if (!f) return nullptr;
  char* buffer = static_cast<char*>(malloc(kStreamBufferBytes));
  if (buffer && setvbuf(f, buffer, _IOFBF, kStreamBufferBytes) == 0) {
    std::lock_guard<std::mutex> hold(bufferLock);
    streamBuffers[f] = buffer;
  } else {
    free(buffer);
  }
  return f;
}

int CloseBuffered(FILE* file) {
  if (!file) return EOF;
  char* buffer = nullptr;
  {
    std::lock_guard<std::mutex> hold(bufferLock);
    auto it = streamBuffers.find(file);
    if (it != streamBuffers.end()) {
      buffer = it->second;
      streamBuffers.erase(it);
    }
  }
  int result = fclose(file);
  free(buffer);
  return result;
}

// The kernel's file-to-file copy moves whole pages of the page cache; when
// the two files' positions differ within a page (an image's data starts after
// a header of any size) it goes piece by piece and is slower than reading
// into a small buffer that stays in the processor's cache and writing it out.
static const int64_t kPageSize = 4096;
static const size_t kStagingBytes = 128 * 1024;

static int64_t CopyThroughBuffer(int in, int64_t* offset, int out, int64_t bytes) {
  char* buffer = static_cast<char*>(aligned_alloc(kPageSize, kStagingBytes));
  if (!buffer) return -1;
  int64_t done = 0;
  int failed = 0;
  while (done < bytes && !failed) {
    size_t want = bytes - done < int64_t(kStagingBytes) ? size_t(bytes - done) : kStagingBytes;
    ssize_t n = pread(in, buffer, want, *offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = 1;
    if (n <= 0) break;
    for (ssize_t put = 0; put < n;) {
      ssize_t w = write(out, buffer + put, size_t(n - put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed = 1;
        break;
      }
      put += w;
    }
    *offset += n;
    done += n;
  }
  free(buffer);
  return failed ? -1 : done;
}

int64_t CopyFileBytes(int in, int64_t* offset, int out, int64_t bytes) {
  off_t outAt = lseek(out, 0, SEEK_CUR);
  if (outAt < 0 || (*offset - outAt) % kPageSize != 0) return CopyThroughBuffer(in, offset, out, bytes);
  int64_t done = 0;
  while (done < bytes) {
    off_t from = *offset;
    ssize_t n = copy_file_range(in, &from, out, nullptr, size_t(bytes - done), 0);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      int64_t rest = CopyThroughBuffer(in, offset, out, bytes - done);
      return rest < 0 ? -1 : done + rest;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    *offset += n;
    done += n;
  }
  return done;
}
