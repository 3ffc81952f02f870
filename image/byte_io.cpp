// Integer readers/writers, forward skip and file queries (see byte_io.h).
#include "byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

// Assembles count bytes into a value and stores it only when all of them arrived; at end of file
// or on a read error *out becomes 0 and the result is 0. The bytes 34 12 (hex) give 0x1234
// little-endian and 0x3412 big-endian.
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

int ReadU16LE(FILE* file, uint32_t* out) {
  return ReadBytes(file, 2, 0, out);
}
int ReadU32LE(FILE* file, uint32_t* out) {
  return ReadBytes(file, 4, 0, out);
}
int ReadU16BE(FILE* file, uint32_t* out) {
  return ReadBytes(file, 2, 1, out);
}
int ReadU32BE(FILE* file, uint32_t* out) {
  return ReadBytes(file, 4, 1, out);
}

// Needs no check of the result, because ReadBytes sets the value to 0 on failure. A caller cannot
// tell a stored 0 from a short read.
uint32_t ReadU32OrZero(FILE* file) {
  uint32_t v;
  ReadU32LE(file, &v);
  return v;
}

// Lowest byte first, whatever the byte order of the host.
static int WriteBytes(uint32_t value, int count, FILE* file) {
  for (int i = 0; i < count; i++)
    if (putc(int((value >> (8 * i)) & 0xFF), file) == EOF) return 0;
  return 1;
}

int WriteU16LE(uint32_t value, FILE* file) {
  return WriteBytes(value, 2, file);
}
int WriteU32LE(uint32_t value, FILE* file) {
  return WriteBytes(value, 4, file);
}
// Writes the low three bytes, lowest first, then a zero byte: 0x123456 becomes 56 34 12 00.
int WriteMsf3(uint32_t value, FILE* file) {
  return WriteBytes(value & 0xFFFFFF, 3, file) && putc(0, file) != EOF;
}

// Seeks where the stream has a position, otherwise reads and discards. The seek may land beyond
// the end of the file and still succeed; the reading path fails when the data runs out, and cannot
// go backwards.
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

int OpenRegularForReading(const char* path) {
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Taken before close, which may change errno. If fstat failed, the zeroed st yields EINVAL.
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return -1;
  }
  // The flag was needed only for the open; the descriptor is handed out in blocking mode.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int IsRegularFile(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// 0 stands for an empty file as well as for a missing or non-regular one.
int64_t FileSize(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size < 0 ? 0 : int64_t(st.st_size);
}

int FileExists(const char* path) {
  return IsRegularFile(path) && access(path, R_OK) == 0;
}

// lstat does not follow links, so a symbolic link with no target still counts as existing.
int PathExists(const char* path) {
  struct stat st;
  return path && lstat(path, &st) == 0;
}

// ---- buffered streams

static constexpr size_t kStreamBufferBytes = 512 * 1024;

BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : file_(other.file_), buffer_(std::move(other.buffer_)) {
  other.file_ = nullptr;
}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
  if (this != &other) {
    // The old stream must be closed before buffer_ is replaced, since fclose may still flush from
    // the old buffer.
    Close();
    file_ = other.file_;
    buffer_ = std::move(other.buffer_);
    other.file_ = nullptr;
  }
  return *this;
}

BufferedFile BufferedFile::Adopt(FILE* file) {
  BufferedFile owned;
  owned.file_ = file;
  return owned;
}

// fclose comes before the buffer is freed, for the same reason. Its result reports a failed final
// flush; without a stream the result is 0, so a second call is harmless.
int BufferedFile::Close() {
  int result = file_ ? fclose(file_) : 0;
  file_ = nullptr;
  buffer_.reset();
  return result;
}

// A stream that cannot have its buffer keeps stdio's own: slower, not wrong.
BufferedFile BufferedFile::WithBuffer(FILE* file) {
  BufferedFile owned = BufferedFile::Adopt(file);
  if (!file) return owned;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBufferBytes]);
  // setvbuf has to precede any other operation on the stream. The buffer is kept only if stdio
  // accepted it, and then has to live as long as the stream.
  if (buffer && setvbuf(file, buffer.get(), _IOFBF, kStreamBufferBytes) == 0)
    owned.buffer_ = std::move(buffer);
  return owned;
}

BufferedFile OpenBuffered(const char* path, const char* mode) {
  return BufferedFile::WithBuffer(fopen(path, mode));
}

BufferedFile AdoptBuffered(int fd, const char* mode) {
  return BufferedFile::WithBuffer(fdopen(fd, mode));
}

BufferedFile OpenRegularBuffered(const char* path) {
  int fd = OpenRegularForReading(path);
  if (fd < 0) return BufferedFile();
  BufferedFile file = AdoptBuffered(fd, "rb");
  // A failed fdopen leaves the descriptor open, and no stream owns it.
  if (!file) close(fd);
  return file;
}

// write may accept only part of the data, so the loop continues from the first unwritten byte.
int WriteAll(int out, const void* bytes, size_t n) {
  const char* from = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t k = write(out, from, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return 0;
    from += k;
    n -= size_t(k);
  }
  return 1;
}

// Plain reads and writes through a buffer kept for the thread's later calls.
// Result: the bytes copied, -1 when writing failed.
static int64_t CopyThroughBuffer(int in, int64_t* offset, int out, int64_t bytes) {
  constexpr size_t kBufferBytes = 1 << 20;  // large calls: the per-call cost vanishes
  static thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer.reset(new char[kBufferBytes]);
  int64_t done = 0;
  while (done < bytes) {
    size_t want = bytes - done < int64_t(kBufferBytes) ? size_t(bytes - done) : kBufferBytes;
    // pread leaves the file position of `in` alone; *offset alone tracks the progress.
    ssize_t n = pread(in, buffer.get(), want, *offset);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the copy with a count below `bytes`.
    if (n <= 0) break;
    if (!WriteAll(out, buffer.get(), size_t(n))) return -1;
    *offset += n;
    done += n;
  }
  return done;
}

// copy_file_range moves whole pages only when source and target lie alike
// within a page; otherwise the kernel copies through a pipe page by page,
// which costs a third more system time than large reads and writes.
int64_t CopyFileBytes(int in, int64_t* offset, int out, int64_t bytes) {
  off_t at = lseek(out, 0, SEEK_CUR);
  // An output without a position, such as a pipe, also goes through the buffer. Offset 10240 to
  // position 2048 differs by 8192, two whole pages, and stays here; offset 2352 to position 0 does
  // not.
  if (at < 0 || (*offset - at) % 4096 != 0) return CopyThroughBuffer(in, offset, out, bytes);
  int64_t done = 0;
  while (done < bytes) {
    off_t from = *offset;
    ssize_t n = copy_file_range(in, &from, out, nullptr, size_t(bytes - done), 0);
    // The kernel or file system cannot do this copy. The buffer takes over at the current *offset
    // for the remaining bytes, and what was already copied is added to its count.
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      int64_t k = CopyThroughBuffer(in, offset, out, bytes - done);
      return k < 0 ? -1 : done + k;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // The input ended early; the caller sees a count below `bytes`.
    if (n == 0) break;
    *offset += n;
    done += n;
  }
  return done;
}
