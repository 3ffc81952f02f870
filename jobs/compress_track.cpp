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

namespace {

PackCompression Compression(const Job& job) {
  PackCompression c = job.Settings ? job.Settings->Compression() : PackCompression{};
  if (c.method != vzi::kMethodLz && c.method != vzi::kMethodDeflate) c.method = vzi::kMethodNone;
  return c;
}

}  // namespace

void ChooseStreamCodings(Job& job, DiscImage* image) {
  const PackCompression c = Compression(job);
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
  const PackCompression c = Compression(job);
  ChunkCoding coding;
  coding.method = image->currentStream->method;
  coding.level = c.level;
  coding.verify = c.verify || kVerifyChunksByDefault;
  auto stream = std::make_unique<CompressedStreamWriter>();
  if (!BeginCompressedStream(image, stream.get(), coding)) {
    job.Tell(MessageId::WriteFailed, image->path);
    return false;
  }
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  const int64_t batchBlocks = int64_t(ChunksPerBatch(&stream->encoder)) * vzi::kBlocksPerChunk;
  std::vector<uint8_t> blocks;
  while (s->blocksDone < t->length) {
    int64_t wanted = std::min<int64_t>(batchBlocks, t->length - s->blocksDone);
    blocks.assign(size_t(wanted) * 2048, 0);  // a cut-short last block ends in zeros
    size_t got = fread(blocks.data(), 1, blocks.size(), source);
    int n = int((got + 2047) / 2048);
    if (WriteCompressedBlocks(image, stream.get(), blocks.data(), n) != n) {
      job.Tell(MessageId::WriteFailed, image->path);
      return false;
    }
    job.Progress().Add(int64_t(n) * 2048);
    job.Progress().ShowBlocks(s->blocksDone, t->length);
    if (job.Stopped()) return false;
    if (n < wanted) {  // the source ended before the track's length
      job.Tell(MessageId::TrackShort, sourcePath, t->number + 1, t->length - s->blocksDone);
      return false;
    }
  }
  if (!FinishCompressedStream(image, stream.get())) {
    job.Tell(MessageId::WriteFailed, image->path);
    return false;
  }
  return true;
}
