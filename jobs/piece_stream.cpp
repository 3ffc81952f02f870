// Several stretches of files read as one stream (see piece_stream.h), a
// glibc cookie stream so that every reader of a FILE takes it.
#include "piece_stream.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "byte_io.h"
#include "disc_layout.h"

namespace {

struct PieceCookie {
  std::vector<LayoutPiece> pieces;
  uint32_t sectorSize;
  int64_t position = 0;  // in the stream
  int64_t total = 0;     // bytes of all pieces
  int open = -1;         // the piece whose file is open
  BufferedFile file{};
};

int64_t PieceBytes(const PieceCookie& c, size_t k) {
  return c.pieces[k].sectors * int64_t(c.sectorSize);
}

// Opens piece k's file at `within` bytes of the piece.
bool Reach(PieceCookie* c, size_t k, int64_t within) {
  if (c->open != int(k)) {
    c->file.Close();
    c->open = -1;
    c->file = OpenRegularBuffered(c->pieces[k].filePath.c_str());
    if (!c->file) return false;
    c->open = int(k);
  }
  return fseeko(c->file.get(), int64_t(c->pieces[k].fileOffset) + within, SEEK_SET) == 0;
}

ssize_t Read(void* cookie, char* buffer, size_t size) {
  PieceCookie* c = static_cast<PieceCookie*>(cookie);
  size_t done = 0;
  int64_t at = 0;  // stream offset of piece k
  for (size_t k = 0; k < c->pieces.size() && done < size; k++) {
    const int64_t bytes = PieceBytes(*c, k);
    if (c->position >= at + bytes) {
      at += bytes;
      continue;
    }
    const int64_t within = c->position - at;
    size_t want = size_t(std::min<int64_t>(int64_t(size - done), bytes - within));
    if (!Reach(c, k, within)) return done > 0 ? ssize_t(done) : (errno = EIO, -1);
    size_t got = fread(buffer + done, 1, want, c->file.get());
    done += got;
    c->position += int64_t(got);
    if (got < want) return done > 0 ? ssize_t(done) : (errno = EIO, -1);  // the file ended early
    at += bytes;
  }
  return ssize_t(done);
}

int Seek(void* cookie, off64_t* offset, int whence) {
  PieceCookie* c = static_cast<PieceCookie*>(cookie);
  int64_t to = whence == SEEK_SET ? *offset : whence == SEEK_CUR ? c->position + *offset : c->total + *offset;
  if (to < 0) return errno = EINVAL, -1;
  c->position = to;
  *offset = to;
  return 0;
}

int Close(void* cookie) {
  delete static_cast<PieceCookie*>(cookie);
  return 0;
}

}  // namespace

FILE* OpenPieceStream(const std::vector<LayoutPiece>& pieces, uint32_t sectorSize) {
  PieceCookie* c = new PieceCookie{pieces, sectorSize};
  for (size_t k = 0; k < pieces.size(); k++) c->total += PieceBytes(*c, k);
  cookie_io_functions_t io{Read, nullptr, Seek, Close};
  FILE* stream = fopencookie(c, "rb", io);
  if (!stream) delete c;
  return stream;
}
