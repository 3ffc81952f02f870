// LZ ("Compress") chunk decoder.
//
// A chunk's payload interleaves three input streams, each taken from the
// payload at the moment it is needed: 32-bit words of eight 4-bit token
// codes, 32-bit words of single bits (both consumed from their low end), and
// plain bytes. An item is one literal byte or one whole match; a match names
// an earlier item by its distance from the newest item and copies from where
// that item started, byte by byte, so an overlapping copy repeats a run.
//
// Token codes (reads in order):
//   0..2   Match(Byte, 3..5)              3  Match(Byte + 256, 3)
//   4      c = code; c 0/1: Match(0, 3/4), else Match(c * 256 + Byte, 3)
//   5, 6   Match(Long, 4), Match(Long, 5)
//   7      b = Bits(1); Match(b ? Long : Byte, 6)
//   8      b = Bits(2); Match(b & 2 ? Long : Byte, 7 + (b & 1))
//   9      b = Bits(3); Match(b & 4 ? Long : Byte, {9, 11, 10, 12}[b & 3])
//   10, 11 Literal(1), Literal(2)         12 Literal(3 + Bits(1))
//   13     Literal({5, 7, 6, 8}[Bits(2)]) 14 Literal(9 + code)
//   15     Bits(1) == 0: Match(.., 13 + code); else Bits(1) != 0: v = Byte,
//          255 terminates, else Match(.., v + 29); else Literal(Byte + 25)
// Long offset: c = code; c ? c * 256 + Byte : 4096 + code * 256 + Byte.
// END (-1) from an exhausted stream takes part in these formulas as -1.
//
// Malformed data never stops decoding (the format's decoder skips what does
// not fit and goes on), but the first thing that cannot come from an
// encoder is kept as the chunk's fault: a read past the payload, a match
// before the first item, a run past the 16 blocks, no terminator, or
// bytes left after the terminator (the header announced more than the
// coding holds).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "chunk_decoders.h"
#include "copy_forward.h"

#define VZI_INLINE inline __attribute__((always_inline))

namespace {

constexpr int kEnd = -1;
// Bytes after the terminator that still count as the chunk's own: an
// encoder that rounds its payload up to whole 32-bit words leaves up to 3.
constexpr int kMaxPaddingBytes = 3;

// A cut-short chunk decodes to nothing: the caller sees the track end
// before its length and reports it with the track and what is missing.
void IgnoreCutShort(const char*) {}

LzCutShortHandler cutShortHandler = IgnoreCutShort;

// ============================================================ decoder state

template <bool kTrace>
class LzDecoder {
 public:
  LzDecoder(const uint8_t* payload, int size, uint8_t* output, int capacity, FILE* trace)
      : payload_(payload), size_(size), output_(output), capacity_(capacity), trace_(trace) {
    // Every registered item but a failed match writes at least one byte, so
    // capacity entries suffice for valid data; malformed data that would
    // register more is refused entry by entry. The table is kept from chunk
    // to chunk: only entries written in this chunk are ever read.
    static thread_local std::vector<int> table;
    if (table.size() < size_t(capacity) + 1) table.resize(size_t(capacity) + 1);
    itemStarts_ = table.data();
    itemCapacity_ = int(capacity) + 1;
  }

  VZI_INLINE int Run(int* terminated);
  ChunkFault fault() const { return fault_; }

 private:
  // ---- input streams
  VZI_INLINE int TokenCode();
  // A token code that an operation needs: the end of the stream there is a
  // read past the payload.
  VZI_INLINE int OperandCode() {
    int code = TokenCode();
    if (code == kEnd) Fail(ChunkFault::PastPayload);
    return code;
  }
  VZI_INLINE int Bits(int n);
  VZI_INLINE int Byte() {
    if (inPos_ < size_) return payload_[inPos_++];
    Fail(ChunkFault::PastPayload);
    return 0;
  }
  VZI_INLINE int LongOffset();
  // Keeps the first fault.
  void Fail(ChunkFault fault) {
    if (fault_ == ChunkFault::None) fault_ = fault;
  }
  VZI_INLINE int Offset(int isLong) { return isLong ? LongOffset() : Byte(); }

  // ---- output
  VZI_INLINE void Literal(int n);
  VZI_INLINE void Match(int d, int n);
  VZI_INLINE int RegisterItem(int start);
  // Zeros again what wide copies wrote past the end (the caller's buffer was
  // zero-filled). Result: the bytes decoded.
  int Finish() {
    int end = outPos_ + int(kWideSlack) < capacity_ ? outPos_ + int(kWideSlack) : capacity_;
    memset(output_ + outPos_, 0, size_t(end - outPos_));
    return outPos_;
  }

  // ---- trace
  void Say(const char* text);
  void TraceToken(int code);
  void TraceBits(int value, int n);
  void TraceBytes(int from, int n, const char* format);

  const uint8_t* payload_;
  int size_;       // payload bytes
  int inPos_ = 0;  // next unread payload byte
  uint8_t* output_;
  int capacity_;    // output bytes (16 blocks)
  int outPos_ = 0;  // bytes decoded so far
  FILE* trace_;
  int32_t tokenWord_ = 0;                // token codes, consumed from the low end
  int tokensLeft_ = 0;                   // 0..8
  int32_t bitWord_ = 0;                  // single bits, consumed from the low end
  int bitsLeft_ = 0;                     // 0..32
  int* itemStarts_;                      // output position where each item starts
  int itemCapacity_;                     // entries in itemStarts_
  int lastItem_ = -1;                    // newest item, -1 before the first
  ChunkFault fault_ = ChunkFault::None;  // the first sign of damage
};

template <bool kTrace>
VZI_INLINE int LzDecoder<kTrace>::TokenCode() {
  if (tokensLeft_ == 0) {
    if (inPos_ + 4 > size_) return kEnd;
    tokenWord_ = int32_t(GetU32LE(payload_ + inPos_));
    inPos_ += 4;
    tokensLeft_ = 8;
  }
  int code = tokenWord_ & 0xF;
  tokenWord_ >>= 4;
  tokensLeft_--;
  if (kTrace) TraceToken(code);
  return code;
}

template <bool kTrace>
VZI_INLINE int LzDecoder<kTrace>::Bits(int n) {
  int value;
  if (n <= bitsLeft_) {
    value = bitWord_ & ((1 << n) - 1);
    bitWord_ >>= n;
    bitsLeft_ -= n;
  } else {
    if (inPos_ + 4 > size_) {
      Fail(ChunkFault::PastPayload);
      return kEnd;
    }
    int32_t w = int32_t(GetU32LE(payload_ + inPos_));
    inPos_ += 4;
    int fromNew = n - bitsLeft_;
    int old = bitsLeft_ ? (bitWord_ & ((1 << bitsLeft_) - 1)) : 0;
    value = old | ((w & ((1 << fromNew) - 1)) << bitsLeft_);
    bitWord_ = w >> fromNew;
    bitsLeft_ = 32 - fromNew;
  }
  if (kTrace) TraceBits(value, n);
  return value;
}

template <bool kTrace>
VZI_INLINE int LzDecoder<kTrace>::LongOffset() {
  int c = OperandCode();
  if (c != 0) return c * 256 + Byte();
  return 4096 + OperandCode() * 256 + Byte();
}

// ============================================================ items

template <bool kTrace>
VZI_INLINE int LzDecoder<kTrace>::RegisterItem(int start) {
  if (lastItem_ + 1 >= itemCapacity_) return 0;
  itemStarts_[++lastItem_] = start;
  return 1;
}

template <bool kTrace>
VZI_INLINE void LzDecoder<kTrace>::Literal(int n) {
  if (n < 1 || inPos_ + n > size_) {  // (n is at least 1; said so for the compiler's bounds)
    Fail(ChunkFault::PastPayload);
    return Say("\n[ERROR] Unexpected End of Buffer\n");
  }
  if (outPos_ + n > capacity_) {
    Fail(ChunkFault::Overflow);
    return Say("[ERROR] Length over the decoding buffer.\n");
  }
  if (lastItem_ + n >= itemCapacity_) {
    Fail(ChunkFault::Overflow);
    return Say("[ERROR] Too many items for the decoding buffer.\n");
  }
  if (kTrace) fprintf(trace_, "[DEBUG] O-Len: %d, Index: %d, Byte: %d\n\t", n, lastItem_ + 1, outPos_);
  // Each byte is an item of its own.
  for (int k = 0; k < n; k++) itemStarts_[++lastItem_] = outPos_ + k;
  CopyShort(output_ + outPos_, payload_ + inPos_, size_t(n));
  if (kTrace) TraceBytes(outPos_, n, "%02x ");
  inPos_ += n;
  outPos_ += n;
}

template <bool kTrace>
VZI_INLINE void LzDecoder<kTrace>::Match(int d, int n) {
  if (lastItem_ - d < 0 || d < 0) {
    Fail(ChunkFault::BadReference);
    return Say("[ERROR] Offset is out of range.\n");
  }
  int source = itemStarts_[lastItem_ - d];
  if (kTrace)
    fprintf(trace_, "[DEBUG] P-Len: %d, Offset: %d(%04X), Index: %d. Byte: %d\n\t", n, d, d & 0xFFFF,
            lastItem_ + 1, outPos_);
  if (!RegisterItem(outPos_)) {
    Fail(ChunkFault::Overflow);
    return Say("[ERROR] Too many items for the decoding buffer.\n");
  }
  if (outPos_ + n > capacity_) {
    Fail(ChunkFault::Overflow);
    return Say("[ERROR] Length over the decoding buffer.\n");
  }
  if (source == outPos_)  // the newest item is a match that wrote nothing: its bytes are the zero fill
    memset(output_ + outPos_, 0, size_t(n));
  else if (outPos_ + n + int(kWideSlack) <= capacity_)
    CopyForwardWide(output_ + outPos_, output_ + source, size_t(n));  // Run() clears what it writes beyond
  else
    CopyForward(output_ + outPos_, output_ + source, size_t(n));
  if (kTrace) TraceBytes(outPos_, n, "%02X ");
  outPos_ += n;
}

// ============================================================ main loop

template <bool kTrace>
VZI_INLINE int LzDecoder<kTrace>::Run(int* terminated) {
  static const int kLength9[4] = {9, 11, 10, 12};
  static const int kLiteral13[4] = {5, 7, 6, 8};
  *terminated = 0;
  for (;;) {
    int t = TokenCode();
    if (t == kEnd) {
      Fail(ChunkFault::NoTerminator);
      return Finish();
    }
    switch (t) {
      case 0:
      case 1:
      case 2:
        Match(Byte(), 3 + t);
        break;
      case 3:
        Match(Byte() + 256, 3);
        break;
      case 4: {
        int c = OperandCode();
        if (c == 0 || c == 1)
          Match(0, 3 + c);
        else
          Match(c * 256 + Byte(), 3);
        break;
      }
      case 5:
      case 6:
        Match(LongOffset(), t - 1);
        break;
      case 7:
        Match(Offset(Bits(1) != 0), 6);
        break;
      case 8: {
        int b = Bits(2);
        Match(Offset(b & 2), 7 + (b & 1));
        break;
      }
      case 9: {
        int b = Bits(3);
        int offset = Offset(b & 4);
        Match(offset, kLength9[b & 3]);
        break;
      }
      case 10:
      case 11:
        Literal(t - 9);
        break;
      case 12:
        Literal(3 + Bits(1));
        break;
      case 13: {
        int b = Bits(2);
        if (b != kEnd) Literal(kLiteral13[b]);
        break;
      }
      case 14:
        Literal(9 + OperandCode());
        break;
      case 15:
        if (Bits(1) == 0) {
          int n = 13 + OperandCode();
          Match(Offset(Bits(1) != 0), n);
        } else if (Bits(1) != 0) {
          int v = Byte();
          if (v == 255) {
            Say("[DEBUG] Catch the terminater\n");
            *terminated = 1;
            if (size_ - inPos_ > kMaxPaddingBytes) Fail(ChunkFault::Trailing);
            return Finish();
          }
          Match(Offset(Bits(1) != 0), v + 29);
        } else {
          Literal(Byte() + 25);
        }
        break;
    }
  }
}

// ============================================================ trace

template <bool kTrace>
void LzDecoder<kTrace>::Say(const char* text) {
  if (!kTrace) return;
  fputs(text, trace_);
  fflush(trace_);
}

template <bool kTrace>
void LzDecoder<kTrace>::TraceToken(int code) {
  fprintf(trace_, "[DEBUG] Flag: %1X, Rest: ", code);
  if (tokensLeft_ == 0) {
    fputs("none", trace_);
  } else {
    char format[16];
    snprintf(format, sizeof format, "0x%%0%dX", tokensLeft_);
    uint32_t mask = tokensLeft_ >= 8 ? 0xFFFFFFFFu : (1u << (4 * tokensLeft_)) - 1;
    fprintf(trace_, format, uint32_t(tokenWord_) & mask);
  }
  fputs("\n", trace_);
  fflush(trace_);
}

template <bool kTrace>
void LzDecoder<kTrace>::TraceBits(int value, int n) {
  fputs("[DEBUG] SubF: ", trace_);
  for (int i = n - 1; i >= 0; i--) fprintf(trace_, "%1d", (value >> i) & 1);
  fputs(" Rest: ", trace_);
  for (int i = bitsLeft_ - 1; i >= 0; i--) fprintf(trace_, "%1d", (bitWord_ >> i) & 1);
  fputs("\n", trace_);
  fflush(trace_);
}

template <bool kTrace>
void LzDecoder<kTrace>::TraceBytes(int from, int n, const char* format) {
  for (int k = 0; k < n; k++) fprintf(trace_, format, output_[from + k]);
  fputs("\n", trace_);
  fflush(trace_);
}

// Reads count bytes; result 1 when all arrived.
int ReadChunkBytes(DiscImage* image, uint8_t* to, size_t count) {
  size_t got = count ? fread(to, 1, count, image->file) : 0;
  image->position += int64_t(got);
  return got == count;
}

}  // namespace

void SetLzCutShortHandler(LzCutShortHandler handler) {
  cutShortHandler = handler ? handler : IgnoreCutShort;
}

int DecodeLzPayload(const uint8_t* payload, int payloadSize, uint8_t* output, int capacity, int* terminated,
                    FILE* trace, ChunkFault* fault) {
  int bytes;
  ChunkFault found;
  if (trace) {
    LzDecoder<true> d(payload, payloadSize, output, capacity, trace);
    bytes = d.Run(terminated);
    found = d.fault();
  } else {
    LzDecoder<false> d(payload, payloadSize, output, capacity, nullptr);
    bytes = d.Run(terminated);
    found = d.fault();
  }
  if (fault) *fault = found;
  return bytes;
}

void ReportLzCutShort(const char* imagePath) {
  cutShortHandler(imagePath);
}

int ReadCodedChunk(DiscImage* image, int blockSize, CodedChunk* chunk) {
  const int capacity = vzi::kBlocksPerChunk * blockSize;
  uint32_t h;
  if (!ReadU16LE(image->file, &h)) {  // the file ends where a header should be
    chunk->stored = true;
    chunk->size = 0;
    chunk->complete = false;
    chunk->fault = ChunkFault::CutShort;
    return 0;
  }
  image->position += 2;
  chunk->stored = !(h & vzi::kChunkCompressedBit);
  if (chunk->stored) {
    int stored = h == vzi::kStoredFullChunk ? capacity : int(h);
    chunk->bytes.assign(size_t(stored > capacity ? stored : capacity), 0);
    chunk->size = stored;
  } else {
    chunk->size = int(h & 0x7FFF);
    chunk->bytes.resize(size_t(chunk->size));
  }
  chunk->complete = ReadChunkBytes(image, chunk->bytes.data(), size_t(chunk->size));
  chunk->fault = chunk->complete ? ChunkFault::None : ChunkFault::CutShort;
  return chunk->complete;
}

int DecodeLzChunkBytes(CodedChunk* chunk, BlockRun* run, FILE* trace) {
  const int capacity = vzi::kBlocksPerChunk * run->blockSize;
  run->count = 0;
  if (!chunk->complete) {
    chunk->fault = ChunkFault::CutShort;
    return 0;
  }
  chunk->fault = ChunkFault::None;
  if (chunk->stored) {
    run->buffer.swap(chunk->bytes);
    run->count = chunk->size / run->blockSize;
    return run->count;
  }
  run->buffer.assign(size_t(capacity), 0);
  int terminated;
  int bytes = DecodeLzPayload(chunk->bytes.data(), chunk->size, run->buffer.data(), capacity, &terminated,
                              trace, &chunk->fault);
  run->count = bytes / run->blockSize;  // a final partial block is not counted
  return terminated ? run->count : 0;
}

int DecodeLzChunk(DiscImage* image, BlockRun* run, FILE* trace) {
  CodedChunk chunk;
  run->count = 0;
  if (!ReadCodedChunk(image, run->blockSize, &chunk)) {
    image->chunkFault = ChunkFault::CutShort;
    ReportLzCutShort(image->path.c_str());
    return 0;
  }
  int blocks = DecodeLzChunkBytes(&chunk, run, trace);
  image->chunkFault = chunk.fault;
  return blocks;
}
