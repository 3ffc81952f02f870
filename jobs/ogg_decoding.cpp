// Ogg Vorbis to CD audio (see ogg_decoding.h): libvorbisfile sought to the
// first sample and read as 16-bit little-endian samples until enough came out.
#include "ogg_decoding.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "byte_io.h"

namespace {

constexpr int kPieceBytes = 16 * 2352;  // handed to the sink at once, about
constexpr long kLittleEndian = 0, kSixteenBits = 2, kSigned = 1;

// The file as libvorbisfile reads it: our own stream, opened as every
// input is (a regular file only), so no path reaches the library.
size_t ReadBytes(void* out, size_t size, size_t count, void* file) {
  return fread(out, size, count, static_cast<FILE*>(file));
}
int SeekBytes(void* file, ogg_int64_t offset, int whence) {
  return fseeko(static_cast<FILE*>(file), offset, whence);
}
long TellBytes(void* file) {
  return long(ftello(static_cast<FILE*>(file)));
}
int CloseBytes(void* file) {
  return fclose(static_cast<FILE*>(file));
}

bool CdAudio(OggVorbis_File* vf, int link) {
  const vorbis_info* info = ov_info(vf, link);
  return info && info->channels == 2 && info->rate == 44100;
}

}  // namespace

int64_t DecodeOggToCdAudio(const char* path, int64_t from, int64_t pcmBytes,
                           const std::function<bool(const uint8_t*, size_t)>& sink) {
  int fd = OpenRegularForReading(path);
  if (fd < 0) return -1;
  FILE* in = fdopen(fd, "rb");
  if (!in) return -1;
  OggVorbis_File vf;
  const ov_callbacks io{ReadBytes, SeekBytes, CloseBytes, TellBytes};
  // From here the decoder owns the stream and closes it with ov_clear.
  if (ov_open_callbacks(in, &vf, nullptr, 0, io) != 0) {
    fclose(in);
    return -1;
  }
  bool ok = ov_seekable(&vf) != 0 && (from <= 0 || ov_pcm_seek(&vf, ogg_int64_t(from / 4)) == 0);
  std::vector<uint8_t> pcm(kPieceBytes);
  int64_t handed = 0;
  while (ok && handed < pcmBytes) {
    int link = 0;
    const int want = int(std::min<int64_t>(int64_t(pcm.size()), pcmBytes - handed));
    long got =
        ov_read(&vf, reinterpret_cast<char*>(pcm.data()), want, kLittleEndian, kSixteenBits, kSigned, &link);
    if (got < 0) ok = false;  // a hole in the pages too: what comes out would not be the file's
    if (got <= 0) break;
    // Every link of a chained file must be CD audio too.
    if (!CdAudio(&vf, link) || !sink(pcm.data(), size_t(got))) ok = false;
    handed += got;
  }
  ov_clear(&vf);
  return ok ? handed : -1;
}
