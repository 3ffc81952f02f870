// The yardsticks of the decoding benchmark, as whole programs:
//   inflate_anchor deflate DATA STREAM   DATA as one raw deflate stream, zlib level 9
//   inflate_anchor zlib STREAM OUT       zlib's inflate, streaming, into the file OUT
//   inflate_anchor libdeflate STREAM OUT SIZE   libdeflate, the whole stream at once, into OUT
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBuffer = 256 * 1024;

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> ReadAll(const char* path) {
  std::vector<unsigned char> b;
  FILE* f = fopen(path, "rb");
  if (!f) return b;
  unsigned char chunk[1 << 16];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  fclose(f);
  return b;
}

int Deflate(const char* in, const char* out) {
  std::vector<unsigned char> data = ReadAll(in);
  z_stream z{};
  // Negative window bits select raw deflate with a 32 KiB window, without zlib header or checksum;
  // the inflateInit2 call in Zlib has to match.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // Room for the worst case lets a single Z_FINISH call complete the stream, so any result but
  // Z_STREAM_END counts as failure.
  std::vector<unsigned char> packed(deflateBound(&z, uLong(data.size())));
  z.next_in = data.data();
  z.avail_in = uInt(data.size());
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 1;
  FILE* f = fopen(out, "wb");
  // Buffered bytes may reach the disk only at fclose, so its result decides success too.
  if (!f || fwrite(packed.data(), 1, z.total_out, f) != z.total_out || fclose(f) != 0) return 1;
  deflateEnd(&z);
  return 0;
}

// Streams through two fixed buffers, so memory use does not grow with the file.
int Zlib(const char* in, const char* out) {
  FILE* src = fopen(in, "rb");
  FILE* dst = fopen(out, "wb");
  if (!src || !dst) return 1;
  std::vector<unsigned char> inBuf(kBuffer), outBuf(kBuffer);
  z_stream z{};
  inflateInit2(&z, -15);
  int r = Z_OK;
  while (r != Z_STREAM_END) {
    z.avail_in = uInt(fread(inBuf.data(), 1, kBuffer, src));
    // Input that ends early leaves r short of Z_STREAM_END, which the final return turns into 1.
    if (z.avail_in == 0) break;
    z.next_in = inBuf.data();
    // One input buffer can expand to many output buffers: a full one means inflate may hold more,
    // so it runs again before the next read replaces the input.
    do {
      z.next_out = outBuf.data();
      z.avail_out = uInt(kBuffer);
      r = inflate(&z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) return 1;
      size_t have = kBuffer - z.avail_out;
      if (fwrite(outBuf.data(), 1, have, dst) != have) return 1;
    } while (z.avail_out == 0);
  }
  inflateEnd(&z);
  fclose(src);
  return fclose(dst) != 0 || r != Z_STREAM_END;
}

// The size is a capacity: a stream that decodes to more fails, while a shorter one succeeds and
// only the got bytes are written.
int Libdeflate(const char* in, const char* out, size_t size) {
  std::vector<unsigned char> packed = ReadAll(in), data(size);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  if (libdeflate_deflate_decompress(d, packed.data(), packed.size(), data.data(), size, &got) !=
      LIBDEFLATE_SUCCESS)
    return 1;
  libdeflate_free_decompressor(d);
  FILE* f = fopen(out, "wb");
  return !f || fwrite(data.data(), 1, got, f) != got || fclose(f) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each mode returns 0 on success and 1 on failure; 2 is left for a command line that fits none
  // of them.
  if (argc == 4 && !strcmp(argv[1], "deflate")) return Deflate(argv[2], argv[3]);
  if (argc == 4 && !strcmp(argv[1], "zlib")) return Zlib(argv[2], argv[3]);
  if (argc == 5 && !strcmp(argv[1], "libdeflate"))
    return Libdeflate(argv[2], argv[3], strtoull(argv[4], nullptr, 10));
  fprintf(stderr,
          "usage: inflate_anchor deflate DATA STREAM | zlib STREAM OUT | libdeflate STREAM OUT SIZE\n");
  return 2;
}
