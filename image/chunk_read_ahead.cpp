// Chunks of a compressed stream read ahead in file order and decoded on all
// cores, while the runs are still handed out one by one, in order.
//
// LZ chunks are independent (each starts with a fresh item table and never
// reaches before its own start): a batch decodes chunk by chunk in parallel.
//
// High Compress chunks pass through the image's window in file order, but
// the program's own encoder starts the window afresh every 16 chunks of a
// track (kDefaultRunChunks), and such a run decodes the same from any
// window. Where runs begin shows only while decoding, so the reader guesses
// the encoder's boundaries and checks: a batch is cut into segments at
// every 16th chunk of the stream. The first segment decodes through the
// image's window; every other one, at the same time, through a window of
// its own of which it knows nothing yet. A chunk there is right when it read
// nothing of the window (reach 0) or when its segment's own chunks had
// filled the whole window before it; the first chunk that is neither stops
// the segment, and the rest of it is decoded afterwards, in order, through
// the image's window, which by then holds what decoding in order leaves
// (each segment's known part laid over it in turn). A stream where a guess
// fails (its window runs on through the track, as in an image of another
// encoder) is decoded in order from then on.
//
// Only chunks the stream certainly holds are read ahead: a chunk gives at
// most 16 blocks, so ceil(blocks left / 16) more chunks lie in the file
// before the stream's end, and reading them leaves the file exactly where
// reading them one at a time would. A cut-short chunk ends the batch and is
// reported when its turn comes, as it would be without read-ahead.
#include "chunk_read_ahead.h"

#include <cstring>
#include <memory>
#include <vector>

#include "chunk_decoders.h"
#include "chunk_encoding.h"
#include "decode_pool.h"

namespace {

constexpr int kLzChunksPerThread = 8;          // 256 KiB of output each: thread hand-over costs vanish
constexpr int kRunChunks = kDefaultRunChunks;  // where the encoder starts the window afresh

}  // namespace

struct ChunkReadAhead {
  struct Chunk {
    CodedChunk bytes;
    BlockRun run{};
    int result = 0;
    int64_t endPosition = 0;  // image->position after this chunk
  };
  // High Compress: chunks [first, last) of the batch, decoded by one thread.
  struct Segment {
    size_t first = 0, last = 0;
    size_t right = 0;                       // chunks [first, right) decoded as in order; the rest wait
    size_t known = 0;                       // window bytes [0, known) the segment's chunks determined
    std::unique_ptr<InflateWindow> window;  // its own (not used by the first segment)
    std::vector<uint8_t> saved;             // the known part, kept while a chunk is tried
  };
  DecodePool pool{UsableProcessors()};
  const StreamRecord* stream = nullptr;  // the stream the batch belongs to
  int blockSize = 0;
  std::vector<Chunk> chunks;
  size_t count = 0, next = 0;  // chunks in the batch, handed out
  std::vector<Segment> segments;
  const StreamRecord* counted = nullptr;  // the High Compress stream whose chunks are counted
  int64_t chunksHandedOut = 0;            // of it
  bool inOrder = false;                   // its runs do not begin where guessed
};

namespace {

ChunkReadAhead* ReadAheadOf(DiscImage* image) {
  if (!image->readAhead) image->readAhead = std::make_shared<ChunkReadAhead>();
  return image->readAhead.get();
}

bool BatchHasMore(const ChunkReadAhead* a, const StreamRecord* s, const BlockRun* run) {
  return a && a->stream == s && a->blockSize == run->blockSize && a->next < a->count;
}

// Chunks the current stream certainly still holds.
int64_t CertainChunks(const DiscImage* image) {
  const StreamRecord* s = image->currentStream;
  int64_t left = int64_t(s->track->length) - s->blocksDone;
  return (left + vzi::kBlocksPerChunk - 1) / vzi::kBlocksPerChunk;
}

// Reads up to `wanted` chunks of the current stream; a cut-short one ends the batch.
void ReadBatch(DiscImage* image, ChunkReadAhead* a, int blockSize, size_t wanted) {
  a->stream = image->currentStream;
  a->blockSize = blockSize;
  if (a->chunks.size() < wanted) a->chunks.resize(wanted);
  a->count = a->next = 0;
  while (a->count < wanted) {
    ChunkReadAhead::Chunk& c = a->chunks[a->count++];
    c.run.blockSize = blockSize;
    int complete = ReadCodedChunk(image, blockSize, &c.bytes);
    c.endPosition = image->position;
    if (!complete) break;
  }
}

// The next chunk of the batch into run.
ChunkReadAhead::Chunk& HandOut(DiscImage* image, ChunkReadAhead* a, BlockRun* run) {
  ChunkReadAhead::Chunk& c = a->chunks[a->next++];
  run->buffer.swap(c.run.buffer);
  run->count = c.run.count;
  image->chunkFault = c.bytes.fault;
  image->position = c.endPosition;            // where reading one chunk at a time would be
  if (!c.bytes.complete) a->next = a->count;  // nothing after a cut-short chunk was read
  return c;
}

// ============================================================ High Compress segments

bool PassesWindow(const CodedChunk& c) {
  return c.complete && !c.stored;
}

// Segments of the batch, cut where stream chunk first + i begins a run.
void MakeSegments(ChunkReadAhead* a, int64_t first) {
  size_t n = 0;
  for (size_t i = 0; i < a->count; n++) {
    if (a->segments.size() <= n) a->segments.emplace_back();
    ChunkReadAhead::Segment& g = a->segments[n];
    g.first = i;
    i += size_t(kRunChunks - (first + int64_t(i)) % kRunChunks);
    g.last = i < a->count ? i : a->count;
    i = g.last;
  }
  a->segments.resize(n);
}

// Decodes a later segment through its own window as far as the chunks come
// out as they would in order.
void TrySegment(ChunkReadAhead* a, ChunkReadAhead::Segment* g) {
  if (!g->window) g->window = NewInflateWindow();
  InflateWindow* w = g->window.get();
  w->damaged = false;  // damage within the segment; what lies before it joins when laid over
  g->known = 0;
  for (g->right = g->first; g->right < g->last; g->right++) {
    ChunkReadAhead::Chunk& c = a->chunks[g->right];
    const bool partly = g->known > 0 && g->known < kInflateWindowBytes;
    if (partly && PassesWindow(c.bytes)) g->saved.assign(w->history, w->history + g->known);
    const bool damaged = w->damaged;
    c.result = DecodeDeflateChunkBytes(w, &c.bytes, &c.run);
    if (!PassesWindow(c.bytes)) continue;
    if (w->reach > 0 && g->known < kInflateWindowBytes) {  // it read what this window does not know
      if (partly) memcpy(w->history, g->saved.data(), g->known);
      w->damaged = damaged;
      return;
    }
    size_t filled = size_t(c.run.count) * size_t(a->blockSize);
    if (filled > g->known) g->known = filled < kInflateWindowBytes ? filled : kInflateWindowBytes;
  }
}

void DecodeInOrder(ChunkReadAhead* a, InflateWindow* w, size_t from, size_t to) {
  for (size_t i = from; i < to; i++) {
    ChunkReadAhead::Chunk& c = a->chunks[i];
    c.result = DecodeDeflateChunkBytes(w, &c.bytes, &c.run);
  }
}

void DecodeDeflateBatch(DiscImage* image, ChunkReadAhead* a) {
  if (!image->inflateWindow) image->inflateWindow = NewInflateWindow();
  InflateWindow* w = image->inflateWindow.get();
  MakeSegments(a, a->chunksHandedOut);
  a->pool.Run(a->segments.size(), [a, w](size_t k) {
    ChunkReadAhead::Segment& g = a->segments[k];
    if (k == 0) return DecodeInOrder(a, w, g.first, g.last);
    TrySegment(a, &g);
  });
  for (size_t k = 1; k < a->segments.size(); k++) {
    ChunkReadAhead::Segment& g = a->segments[k];
    if (g.right == g.first && g.right < g.last) a->inOrder = true;
    memcpy(w->history, g.window->history, g.known);
    // The window is damaged after the segment's known part when that part
    // is; where it does not cover the window, also when the window before was.
    w->damaged = g.window->damaged || (g.known < kInflateWindowBytes && w->damaged);
    DecodeInOrder(a, w, g.right, g.last);
  }
}

}  // namespace

// ============================================================ interface

int ReadLzRun(DiscImage* image, BlockRun* run) {
  StreamRecord* s = image->currentStream;
  int64_t certain = CertainChunks(image);
  ChunkReadAhead* a = image->readAhead.get();
  if (!BatchHasMore(a, s, run)) {
    if (certain <= 1 || (!a && UsableProcessors() == 1)) return DecodeLzChunk(image, run, nullptr);
    a = ReadAheadOf(image);
    if (a->pool.threads() == 1) return DecodeLzChunk(image, run, nullptr);
    int64_t batch = int64_t(a->pool.threads()) * kLzChunksPerThread;
    ReadBatch(image, a, run->blockSize, size_t(certain < batch ? certain : batch));
    a->pool.Run(a->count, [a](size_t i) {
      ChunkReadAhead::Chunk& c = a->chunks[i];
      c.result = DecodeLzChunkBytes(&c.bytes, &c.run, nullptr);
    });
  }
  ChunkReadAhead::Chunk& c = HandOut(image, a, run);
  if (!c.bytes.complete) ReportLzCutShort(image->path.c_str());
  return c.result;
}

int ReadDeflateRun(DiscImage* image, BlockRun* run) {
  StreamRecord* s = image->currentStream;
  ChunkReadAhead* a = ReadAheadOf(image);
  if (a->counted != s) {
    a->counted = s;
    a->chunksHandedOut = 0;
    a->inOrder = false;
  }
  a->chunksHandedOut++;
  if (!BatchHasMore(a, s, run)) {
    int64_t certain = CertainChunks(image);
    if (certain <= 1 || a->inOrder || a->pool.threads() == 1) return DecodeDeflateChunk(image, run);
    int64_t batch = int64_t(a->pool.threads()) * kRunChunks;
    a->chunksHandedOut--;  // the batch's segments count from its first chunk
    ReadBatch(image, a, run->blockSize, size_t(certain < batch ? certain : batch));
    DecodeDeflateBatch(image, a);
    a->chunksHandedOut++;
  }
  return HandOut(image, a, run).result;
}

void DropReadAhead(DiscImage* image) {
  if (!image->readAhead) return;
  image->readAhead->stream = nullptr;
  image->readAhead->counted = nullptr;
}
