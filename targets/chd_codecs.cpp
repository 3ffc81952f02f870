// The CD codecs of a compressed CD image (see chd_codecs.h).
//
// Format notes, per codec, for a hunk of 8 frames:
//   cdlz, cdzl: 1 byte, bit f set when frame f's sync and parity were
//     dropped; 2 bytes, the length of the compressed sector data (big-endian);
//     the 8 sectors (18816 bytes) compressed; the 8 subcodes (768 bytes)
//     compressed. LZMA is the raw LZMA1 stream without end marker and without
//     properties: a reader assumes lc 3, lp 0, pb 2 and a dictionary of
//     24 KiB (the format's settings for a hunk this size). Deflate is raw
//     (RFC 1951, no zlib wrapper).
//   cdzs: as cdlz, with zstd frames for both parts.
//   cdfl: FLAC frames of 2352 samples each without the stream header, then
//     the subcodes deflated. A reader gives the decoder a header of its own
//     (44.1 kHz, 2 channels, 16 bits, that block size) and finds the end of
//     the FLAC data where the decoder stops.
// A reader makes a dropped sync again and recomputes the parity of the
// sector as it stands, with the four header bytes counted as zeros when the
// mode byte is 2 (ECMA-130's rule for mode 2 form 1), so a sector is
// flagged only when that gives back its own bytes.
#include "chd_codecs.h"

#include <FLAC/stream_encoder.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "edc_ecc.h"

namespace chd {

namespace {

constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr int kParityBytes = 276;            // P (172) and Q (104), from byte 2076
constexpr uint32_t kLzmaDictionary = 24576;  // the smallest 2^n or 3 * 2^n >= hunk bytes
constexpr int kFlacBlock = 2352;             // samples per FLAC frame: two per hunk
// libdeflate's level 6: level 9 saves 0.3 % of deflated bytes at twice the
// time, and deflate wins few hunks (LZMA most data, FLAC sound).
constexpr int kDeflateLevel = 6;
constexpr size_t kLzmaOnSoundWithin = 10;  // deflate within a tenth of FLAC
constexpr int kBaseHead = 1 + 2;           // dropped-sector bits, length of the sector data
// zstd's level 19 makes data hunks about as small as LZMA at half its time;
// the levels above it cost twice as much again for a fraction of a percent.
constexpr int kZstdLevel = 19;

// Whether a reader would rebuild the sector's sync and parity as they are.
bool Rebuildable(const uint8_t* sector) {
  if (memcmp(sector, kSync, sizeof kSync) != 0) return false;
  uint8_t copy[kSectorBytes];
  const uint8_t* source = sector;
  if (sector[15] == 2) {
    memcpy(copy, sector, kSectorBytes);
    memset(copy + 12, 0, 4);
    source = copy;
  }
  uint8_t parity[kParityBytes];
  ComputeParity(source, parity);
  return memcmp(parity, sector + kPParityOffset, kParityBytes) == 0;
}

}  // namespace

struct HunkCompressor::Codecs {
  libdeflate_compressor* deflater = libdeflate_alloc_compressor(kDeflateLevel);
  lzma_stream lzma = LZMA_STREAM_INIT;
  lzma_options_lzma lzmaOptions{};
  FLAC__StreamEncoder* flac = FLAC__stream_encoder_new();
  ZSTD_CCtx* zstd = ZSTD_createCCtx();

  uint8_t sectors[kHunkSectorBytes];     // the frames' sectors, as they are
  uint8_t stripped[kHunkSectorBytes];    // the same without rebuildable sync and parity
  uint8_t subcode[kHunkSubcodeBytes];    // the frames' subcodes
  uint8_t dropped = 0;                   // bit f: frame f stripped
  std::vector<uint8_t> zeroSubcode;      // all-zero subcodes deflated, made once
  std::vector<uint8_t> zeroSubcodeZstd;  // the same by zstd
  std::vector<uint8_t> work;             // one codec's result (room for a whole hunk)
  std::vector<uint8_t> flacFrames;       // FLAC output collected by the callback
  FLAC__int32 samples[kHunkSectorBytes / 2];

  Codecs() {
    lzma_lzma_preset(&lzmaOptions, 9);
    lzmaOptions.dict_size = kLzmaDictionary;
    lzmaOptions.lc = 3;
    lzmaOptions.lp = 0;
    lzmaOptions.pb = 2;
    lzmaOptions.ext_flags = 0;  // no end marker
    uint8_t zeros[kHunkSubcodeBytes] = {};
    Deflate(zeros, sizeof zeros, &zeroSubcode);
    Zstd(zeros, sizeof zeros, &zeroSubcodeZstd);
  }
  ~Codecs() {
    libdeflate_free_compressor(deflater);
    lzma_end(&lzma);
    FLAC__stream_encoder_delete(flac);
    ZSTD_freeCCtx(zstd);
  }

  // Each appends its coding of data to out; false when that would make the
  // hunk no smaller than stored.

  bool Deflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    size_t at = out->size(), room = kHunkBytes - at;
    out->resize(kHunkBytes);
    size_t n = libdeflate_deflate_compress(deflater, data, size, out->data() + at, room);
    out->resize(at + n);
    return n > 0;
  }

  bool Zstd(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    if (!zstd) return false;
    size_t at = out->size(), room = kHunkBytes - at;
    out->resize(kHunkBytes);
    size_t n = ZSTD_compressCCtx(zstd, out->data() + at, room, data, size, kZstdLevel);
    bool ok = !ZSTD_isError(n);
    out->resize(ok ? at + n : at);
    return ok;
  }

  bool Lzma(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzmaOptions}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&lzma, filters) != LZMA_OK) return false;
    size_t at = out->size(), room = kHunkBytes - at;
    out->resize(kHunkBytes);
    lzma.next_in = data;
    lzma.avail_in = size;
    lzma.next_out = out->data() + at;
    lzma.avail_out = room;
    lzma_ret r = lzma_code(&lzma, LZMA_FINISH);
    while (r == LZMA_OK) r = lzma_code(&lzma, LZMA_FINISH);
    out->resize(r == LZMA_STREAM_END ? at + room - lzma.avail_out : at);
    return r == LZMA_STREAM_END;
  }

  static FLAC__StreamEncoderWriteStatus CollectFlac(const FLAC__StreamEncoder*, const FLAC__byte bytes[],
                                                    size_t n, uint32_t samples, uint32_t, void* self) {
    // The stream header and metadata come with no samples: a reader makes its own.
    if (samples > 0) {
      auto* frames = &static_cast<Codecs*>(self)->flacFrames;
      frames->insert(frames->end(), bytes, bytes + n);
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }

  bool Flac(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    const size_t count = size / 2;
    for (size_t i = 0; i < count; i++) samples[i] = int16_t(uint16_t(data[2 * i] << 8 | data[2 * i + 1]));
    FLAC__stream_encoder_set_verify(flac, false);
    FLAC__stream_encoder_set_compression_level(flac, 8);
    FLAC__stream_encoder_set_channels(flac, 2);
    FLAC__stream_encoder_set_bits_per_sample(flac, 16);
    FLAC__stream_encoder_set_sample_rate(flac, 44100);
    FLAC__stream_encoder_set_streamable_subset(flac, false);
    FLAC__stream_encoder_set_blocksize(flac, kFlacBlock);
    flacFrames.clear();
    if (FLAC__stream_encoder_init_stream(flac, CollectFlac, nullptr, nullptr, nullptr, this) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
      return false;
    bool ok = FLAC__stream_encoder_process_interleaved(flac, samples, uint32_t(count / 2));
    ok = FLAC__stream_encoder_finish(flac) && ok;
    if (!ok || out->size() + flacFrames.size() >= kHunkBytes) return false;
    out->insert(out->end(), flacFrames.begin(), flacFrames.end());
    return true;
  }

  // Splits the hunk into sectors and subcodes, and strips what can be rebuilt.
  void Split(const uint8_t* hunk) {
    dropped = 0;
    for (int f = 0; f < kFramesPerHunk; f++) {
      const uint8_t* frame = hunk + f * kFrameBytes;
      uint8_t* sector = sectors + f * kSectorBytes;
      memcpy(sector, frame, kSectorBytes);
      memcpy(subcode + f * kSubcodeBytes, frame + kSectorBytes, kSubcodeBytes);
      uint8_t* bare = stripped + f * kSectorBytes;
      memcpy(bare, sector, kSectorBytes);
      if (Rebuildable(sector)) {
        dropped |= uint8_t(1 << f);
        memset(bare, 0, sizeof kSync);
        memset(bare + kPParityOffset, 0, kParityBytes);
      }
    }
  }

  // The subcodes by deflate, or by zstd for cdzs.
  bool Subcode(std::vector<uint8_t>* out, bool byZstd = false) {
    static const uint8_t zeros[kHunkSubcodeBytes] = {};
    if (memcmp(subcode, zeros, sizeof zeros) == 0) {
      const std::vector<uint8_t>& made = byZstd ? zeroSubcodeZstd : zeroSubcode;
      out->insert(out->end(), made.begin(), made.end());
      return true;
    }
    return byZstd ? Zstd(subcode, sizeof subcode, out) : Deflate(subcode, sizeof subcode, out);
  }

  // cdlz, cdzl or cdzs into work.
  template <typename Base>
  bool StrippedCodec(Base base) {
    work.assign(kBaseHead, 0);
    work[0] = dropped;
    if (!(this->*base)(stripped, sizeof stripped, &work)) return false;
    PutBE(&work[1], work.size() - kBaseHead, 2);
    return Subcode(&work, base == &Codecs::Zstd);
  }

  bool FlacCodec() {
    work.clear();
    return Flac(sectors, sizeof sectors, &work) && Subcode(&work);
  }
};

HunkCompressor::HunkCompressor(CodecSet set) : codecs_(std::make_unique<Codecs>()), set_(set) {}
HunkCompressor::~HunkCompressor() = default;

void HunkCompressor::Compress(const uint8_t* hunk, bool audio, CompressedHunk* out) {
  Codecs& c = *codecs_;
  c.Split(hunk);
  out->kind = kHunkStored;
  out->bytes.assign(hunk, hunk + kHunkBytes);
  size_t deflated = kHunkBytes, flac = kHunkBytes;
  auto keep = [&](HunkKind kind, size_t* size) {
    *size = c.work.size();
    if (c.work.size() < out->bytes.size()) {
      out->kind = kind;
      out->bytes.swap(c.work);
    }
  };
  if (set_ == CodecSet::Zstd) {
    // cdzs (kind 0) and, for sound, cdfl (kind 1).
    size_t zstd, flacOnly;
    if (c.StrippedCodec(&Codecs::Zstd)) keep(kHunkCodec0, &zstd);
    if (audio && c.FlacCodec()) keep(kHunkCodec1, &flacOnly);
    return;
  }
  if (c.StrippedCodec(&Codecs::Deflate)) keep(kHunkCodec1, &deflated);
  if (audio && c.FlacCodec()) keep(kHunkCodec2, &flac);
  // LZMA costs several times the other two together. On sound FLAC beats
  // it by far except near silence, where deflate comes close as well: only
  // then is it worth a try there.
  size_t lzma;
  if ((!audio || deflated < flac + flac / kLzmaOnSoundWithin) && c.StrippedCodec(&Codecs::Lzma))
    keep(kHunkCodec0, &lzma);
}

}  // namespace chd
