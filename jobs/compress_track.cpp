// Packing a data track compressed: the blocks of the source are read a batch
// at a time (enough chunks for every core), coded and appended behind the
// stream's chunk table, which is filled in at the end. Raw tracks are
// always stored as they are; the format has no compressed form for them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "compress_track.h"

#include "disc_image.h"
#include "job.h"

PackCompression PackingCompression(const Job& job) {
  PackCompression c = job.Options.compression;
  if (c.method != vzi::kMethodLz && c.method != vzi::kMethodDeflate) c.method = vzi::kMethodNone;
  return c;
}

void ChooseStreamCodings(Job& job, DiscImage* image) {
  const PackCompression c = PackingCompression(job);
  if (c.method == vzi::kMethodNone) return;
  for (int k = 0; k < image->streamCount; k++) {
    StreamRecord& s = image->streams[k];
    if (s.track->type == kTrackData && s.track->blockSize == 2048)
      s.method = c.method;
    else if (job.Verbose())
      job.Tell(MessageId::RawTrackUncompressed, image->path, s.track->number + 1);
  }
}

bool CompressDataTrack(Job& job, DiscImage* image, FILE* source, const std::string& sourcePath) {
  auto read = [source](uint8_t* blocks, int64_t wanted) {
    size_t got = fread(blocks, 1, size_t(wanted) * 2048, source);
    return int64_t((got + 2047) / 2048);
  };
  return CompressBlocks(job, image, read, 2048, sourcePath) == CompressEnd::Done;
}

CompressEnd CompressBlocks(Job& job, DiscImage* image, const BlockReader& read, int sourceBlockBytes,
                           const std::string& sourcePath) {
  const PackCompression c = PackingCompression(job);
  ChunkCoding coding;
  coding.method = image->currentStream->method;
  coding.level = c.level;
  coding.verify = c.verify || kVerifyChunksByDefault;
  auto stream = std::make_unique<CompressedStreamWriter>();
  if (!BeginCompressedStream(image, stream.get(), coding)) {
    job.ShowWriteFailed(image->path);
    return CompressEnd::Failed;
  }
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  const int64_t batchBlocks = int64_t(ChunksPerBatch(&stream->encoder)) * vzi::kBlocksPerChunk;
  std::vector<uint8_t> blocks;
  while (s->blocksDone < t->length) {
    int64_t wanted = std::min<int64_t>(batchBlocks, t->length - s->blocksDone);
    blocks.assign(size_t(wanted) * 2048, 0);
    int64_t got = read(blocks.data(), wanted);
    if (got < 0) return CompressEnd::Refused;
    int n = int(got);
    if (WriteCompressedBlocks(image, stream.get(), blocks.data(), n) != n) {
      job.ShowWriteFailed(image->path);
      return CompressEnd::Failed;
    }
    job.Progress().Add(int64_t(n) * sourceBlockBytes);
    job.Progress().ShowBlocks(s->blocksDone, t->length);
    if (job.Stopped()) return CompressEnd::Failed;
    if (n < wanted) {  // the source ended before the track's length
      job.Tell(MessageId::TrackShort, sourcePath, t->number + 1, t->length - s->blocksDone);
      return CompressEnd::Failed;
    }
  }
  if (!FinishCompressedStream(image, stream.get())) {
    job.ShowWriteFailed(image->path);
    return CompressEnd::Failed;
  }
  return CompressEnd::Done;
}
