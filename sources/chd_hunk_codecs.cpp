// The hunk codecs of a compressed hunks file (see chd_hunk_codecs.h).
//
// Format notes:
//   zlib  raw deflate (RFC 1951, no wrapper) of the hunk.
//   lzma  raw LZMA1 without end marker or properties: lc 3, lp 0, pb 2.
//   zstd  one zstd frame.
//   huff  the code of 256 byte values (HuffmanDecoder::ImportHuffman), then
//         every byte in it.
//   flac  'L' or 'B' (the byte order of the samples the hunk holds), then
//         FLAC frames of 16-bit stereo without the stream header: a reader
//         supplies one (44.1 kHz, block size a quarter of the hunk bytes
//         halved until it is at most 2048 samples).
//   cdlz, cdzl, cdzs: per frame of the hunk 1 bit (bytes of 8, frame f in
//         bit f % 8 of byte f / 8): the sector's sync and P/Q parity were
//         dropped; the length of the coded sectors (2 bytes, 3 from hunks of
//         64 KiB on); the frames' sectors coded together (LZMA, deflate,
//         zstd); their subcodes coded together (deflate, deflate, zstd).
//         A dropped sync is the standard one; the dropped parity is computed
//         again over the sector (a mode-2 one with its header as zeros).
//   cdfl  the sectors as FLAC (big-endian samples, block size 2352 samples
//         for a hunk of 8 frames: the sector bytes of the hunk over 4, halved
//         until at most 2352), then the subcodes deflated. The FLAC data ends
//         where the decoder stops reading.
#include "chd_hunk_codecs.h"

#include <FLAC/stream_decoder.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "chd_bits.h"
#include "edc_ecc.h"

namespace chdread {

namespace {

constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr int kFlacHeaderBytes = 4 + 4 + 34;  // "fLaC", block head, STREAMINFO

// The FLAC stream header a reader supplies: 44.1 kHz, stereo, 16 bits.
void MakeFlacHeader(uint8_t* h, uint32_t blockSize) {
  memset(h, 0, kFlacHeaderBytes);
  memcpy(h, "fLaC", 4);
  h[4] = 0x80;  // the last metadata block, STREAMINFO
  h[7] = 34;
  h[8] = uint8_t(blockSize >> 8);  // smallest and largest block size
  h[9] = uint8_t(blockSize);
  h[10] = uint8_t(blockSize >> 8);
  h[11] = uint8_t(blockSize);
  // bytes 12..17: frame sizes unknown; then sample rate (20 bits), channels
  // less one (3), bits less one (5), total samples (36, unknown)
  const uint64_t format = uint64_t(44100) << 44 | uint64_t(1) << 41 | uint64_t(15) << 36;
  for (int i = 0; i < 8; i++) h[18 + i] = uint8_t(format >> (56 - 8 * i));
}

struct FlacRun {
  uint8_t header[kFlacHeaderBytes];
  const uint8_t* data;
  size_t size;
  size_t served;  // bytes of header and data handed to the decoder
  uint8_t* out;
  size_t samples;  // stereo samples wanted
  size_t done;     // stereo samples written
  bool bigEndian;  // byte order of the samples written
  bool failed;
};

FLAC__StreamDecoderReadStatus FlacRead(const FLAC__StreamDecoder*, FLAC__byte to[], size_t* bytes,
                                       void* run_) {
  auto* run = static_cast<FlacRun*>(run_);
  size_t given = 0;
  while (given < *bytes) {
    const uint8_t* from;
    size_t left;
    if (run->served < kFlacHeaderBytes) {
      from = run->header + run->served;
      left = kFlacHeaderBytes - run->served;
    } else {
      size_t at = run->served - kFlacHeaderBytes;
      if (at >= run->size) break;
      from = run->data + at;
      left = run->size - at;
    }
    size_t n = std::min(left, *bytes - given);
    memcpy(to + given, from, n);
    given += n;
    run->served += n;
  }
  *bytes = given;
  return given == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                    : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus FlacTell(const FLAC__StreamDecoder*, FLAC__uint64* at, void* run) {
  *at = static_cast<FlacRun*>(run)->served;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus FlacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const channels[], void* run_) {
  auto* run = static_cast<FlacRun*>(run_);
  const uint32_t count = frame->header.blocksize;
  if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
      count > run->samples - run->done) {
    run->failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  uint8_t* at = run->out + run->done * 4;
  for (uint32_t i = 0; i < count; i++)
    for (int c = 0; c < 2; c++, at += 2) {
      uint16_t v = uint16_t(channels[c][i]);
      at[0] = uint8_t(run->bigEndian ? v >> 8 : v);
      at[1] = uint8_t(run->bigEndian ? v : v >> 8);
    }
  run->done += count;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* run) {
  static_cast<FlacRun*>(run)->failed = true;
}

// The P and Q parity of a sector whose sync and parity were dropped. Mode 2
// counts the header as zeros (ECMA-130's rule for form 1), as the writer
// did when it checked that the parity could be made again.
void RebuildParity(uint8_t* sector) {
  if (sector[15] != 2) {
    ComputeParity(sector, sector + kPParityOffset);
    return;
  }
  uint8_t header[4];
  memcpy(header, sector + 12, 4);
  memset(sector + 12, 0, 4);
  ComputeParity(sector, sector + kPParityOffset);
  memcpy(sector + 12, header, 4);
}

uint32_t LzmaDictionary(uint32_t bytes) {
  // The writer's dictionary is the smallest 2^n or 3 * 2^n that holds the
  // data; any at least as large as the data decodes it.
  return std::max<uint32_t>(bytes, LZMA_DICT_SIZE_MIN);
}

}  // namespace

bool KnownCodec(uint32_t codec) {
  switch (codec) {
    case kCodecZlib:
    case kCodecLzma:
    case kCodecHuff:
    case kCodecFlac:
    case kCodecZstd:
    case kCodecCdZlib:
    case kCodecCdLzma:
    case kCodecCdZstd:
    case kCodecCdFlac:
      return true;
    default:
      return false;
  }
}

bool CdCodec(uint32_t codec) {
  return codec == kCodecCdZlib || codec == kCodecCdLzma || codec == kCodecCdZstd || codec == kCodecCdFlac;
}

struct HunkDecoder::State {
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  lzma_stream lzma = LZMA_STREAM_INIT;
  ZSTD_DCtx* zstd = ZSTD_createDCtx();
  FLAC__StreamDecoder* flac = FLAC__stream_decoder_new();
  std::vector<uint8_t> sectors;  // a CD hunk's sectors, then its subcodes
  HuffmanDecoder huffman{256, 16};

  ~State() {
    libdeflate_free_decompressor(inflater);
    lzma_end(&lzma);
    ZSTD_freeDCtx(zstd);
    FLAC__stream_decoder_delete(flac);
  }

  bool Inflate(const uint8_t* in, size_t size, uint8_t* out, size_t bytes) {
    return inflater &&
           libdeflate_deflate_decompress(inflater, in, size, out, bytes, nullptr) == LIBDEFLATE_SUCCESS;
  }

  bool Lzma(const uint8_t* in, size_t size, uint8_t* out, size_t bytes) {
    lzma_options_lzma options{};
    options.dict_size = LzmaDictionary(uint32_t(bytes));
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_decoder(&lzma, filters) != LZMA_OK) return false;
    lzma.next_in = in;
    lzma.avail_in = size;
    lzma.next_out = out;
    lzma.avail_out = bytes;
    lzma_ret r = LZMA_OK;
    while (lzma.avail_out > 0 && r == LZMA_OK) {
      size_t before = lzma.avail_in + lzma.avail_out;
      r = lzma_code(&lzma, LZMA_RUN);
      if (lzma.avail_in + lzma.avail_out == before) break;  // no progress: the input ran out
    }
    return lzma.avail_out == 0 && (r == LZMA_OK || r == LZMA_STREAM_END);
  }

  bool Zstd(const uint8_t* in, size_t size, uint8_t* out, size_t bytes) {
    if (!zstd) return false;
    size_t n = ZSTD_decompressDCtx(zstd, out, bytes, in, size);
    return !ZSTD_isError(n) && n == bytes;
  }

  bool Huff(const uint8_t* in, size_t size, uint8_t* out, size_t bytes) {
    BitReader bits(in, size);
    if (!huffman.ImportHuffman(&bits)) return false;
    for (size_t i = 0; i < bytes; i++) {
      uint32_t value = huffman.Decode(&bits);
      if (value == HuffmanDecoder::kBadSymbol) return false;
      out[i] = uint8_t(value);
    }
    return !bits.overrun();
  }

  // FLAC frames into `bytes` of 16-bit stereo; *used: the FLAC bytes read.
  bool Flac(const uint8_t* in, size_t size, uint8_t* out, size_t bytes, uint32_t blockSize, bool bigEndian,
            size_t* used) {
    if (!flac || bytes % 4 != 0) return false;
    FlacRun run{};
    MakeFlacHeader(run.header, blockSize);
    run.data = in;
    run.size = size;
    run.out = out;
    run.samples = bytes / 4;
    run.bigEndian = bigEndian;
    if (FLAC__stream_decoder_init_stream(flac, FlacRead, nullptr, FlacTell, nullptr, nullptr, FlacWrite,
                                         nullptr, FlacError, &run) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
      return false;
    bool ok = FLAC__stream_decoder_process_until_end_of_metadata(flac);
    while (ok && !run.failed && run.done < run.samples) {
      ok = FLAC__stream_decoder_process_single(flac);
      if (FLAC__stream_decoder_get_state(flac) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    }
    FLAC__uint64 position = 0;
    ok = ok && !run.failed && run.done == run.samples &&
         FLAC__stream_decoder_get_decode_position(flac, &position) && position >= kFlacHeaderBytes &&
         position - kFlacHeaderBytes <= size;
    FLAC__stream_decoder_finish(flac);
    if (ok && used) *used = size_t(position - kFlacHeaderBytes);
    return ok;
  }

  bool PlainFlac(const uint8_t* in, size_t size, uint8_t* out, uint32_t hunkBytes) {
    if (size < 1 || (in[0] != 'L' && in[0] != 'B')) return false;
    uint32_t block = hunkBytes / 4;
    while (block > 2048) block /= 2;
    return Flac(in + 1, size - 1, out, hunkBytes, block, in[0] == 'B', nullptr);
  }

  // The CD codecs: sectors and subcodes, then the frames put together.
  bool Cd(uint32_t codec, const uint8_t* in, size_t size, uint8_t* out, uint32_t hunkBytes) {
    if (hunkBytes % kCdFrameBytes != 0) return false;
    const uint32_t frames = hunkBytes / kCdFrameBytes;
    const size_t sectorBytes = size_t(frames) * kCdSectorBytes,
                 subcodeBytes = size_t(frames) * kCdSubcodeBytes;
    sectors.resize(hunkBytes);
    uint8_t* subcodes = sectors.data() + sectorBytes;
    if (codec == kCodecCdFlac) {
      uint32_t block = uint32_t(sectorBytes / 4);
      while (block > kCdSectorBytes) block /= 2;
      size_t used = 0;
      if (!Flac(in, size, sectors.data(), sectorBytes, block, true, &used)) return false;
      if (!Inflate(in + used, size - used, subcodes, subcodeBytes)) return false;
      Interleave(frames, nullptr, out);
      return true;
    }
    const size_t flagBytes = (frames + 7) / 8, lengthBytes = hunkBytes < 65536 ? 2 : 3;
    const size_t head = flagBytes + lengthBytes;
    if (size < head) return false;
    size_t baseBytes = 0;
    for (size_t i = 0; i < lengthBytes; i++) baseBytes = baseBytes << 8 | in[flagBytes + i];
    if (baseBytes > size - head) return false;
    const uint8_t* base = in + head;
    const uint8_t* rest = base + baseBytes;
    const size_t restBytes = size - head - baseBytes;
    bool ok;
    if (codec == kCodecCdLzma)
      ok = Lzma(base, baseBytes, sectors.data(), sectorBytes) &&
           Inflate(rest, restBytes, subcodes, subcodeBytes);
    else if (codec == kCodecCdZlib)
      ok = Inflate(base, baseBytes, sectors.data(), sectorBytes) &&
           Inflate(rest, restBytes, subcodes, subcodeBytes);
    else
      ok =
          Zstd(base, baseBytes, sectors.data(), sectorBytes) && Zstd(rest, restBytes, subcodes, subcodeBytes);
    if (!ok) return false;
    Interleave(frames, in, out);
    return true;
  }

  // Frames of sector and subcode; where `flags` marks a frame, its sync and
  // parity made again.
  void Interleave(uint32_t frames, const uint8_t* flags, uint8_t* out) {
    const uint8_t* subcodes = sectors.data() + size_t(frames) * kCdSectorBytes;
    for (uint32_t f = 0; f < frames; f++) {
      uint8_t* frame = out + size_t(f) * kCdFrameBytes;
      memcpy(frame, sectors.data() + size_t(f) * kCdSectorBytes, kCdSectorBytes);
      memcpy(frame + kCdSectorBytes, subcodes + size_t(f) * kCdSubcodeBytes, kCdSubcodeBytes);
      if (flags && (flags[f / 8] >> (f % 8) & 1)) {
        memcpy(frame, kSync, sizeof kSync);
        RebuildParity(frame);
      }
    }
  }
};

HunkDecoder::HunkDecoder() : state_(std::make_unique<State>()) {}
HunkDecoder::~HunkDecoder() = default;

bool HunkDecoder::Decode(uint32_t codec, const uint8_t* data, size_t size, uint8_t* out, uint32_t hunkBytes) {
  State& s = *state_;
  switch (codec) {
    case kCodecZlib:
      return s.Inflate(data, size, out, hunkBytes);
    case kCodecLzma:
      return s.Lzma(data, size, out, hunkBytes);
    case kCodecZstd:
      return s.Zstd(data, size, out, hunkBytes);
    case kCodecHuff:
      return s.Huff(data, size, out, hunkBytes);
    case kCodecFlac:
      return s.PlainFlac(data, size, out, hunkBytes);
    case kCodecCdZlib:
    case kCodecCdLzma:
    case kCodecCdZstd:
    case kCodecCdFlac:
      return s.Cd(codec, data, size, out, hunkBytes);
    default:
      return false;
  }
}

}  // namespace chdread
