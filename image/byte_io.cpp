// Integer readers/writers, forward skip and file queries (see byte_io.h).
#include "byte_io.h"

#include <sys/stat.h>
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

int64_t CopyFileBytes(int in, int64_t* offset, int out, int64_t bytes) {
  int64_t done = 0;
  while (done < bytes) {
    off_t from = *offset;
    ssize_t n = copy_file_range(in, &from, out, nullptr, size_t(bytes - done), 0);
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      std::vector<char> buffer(size_t(bytes - done < (1 << 20) ? bytes - done : (1 << 20)));
      n = pread(in, buffer.data(), buffer.size(), *offset);
      if (n > 0 && write(out, buffer.data(), size_t(n)) != n) return -1;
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

int IsRegularFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
