// MODE1/2352 tracks stored as 2048-byte blocks (see mode1_blocks.h).
#include "mode1_blocks.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "compress_track.h"
#include "disc_image.h"
#include "edc_ecc.h"
#include "job.h"
#include "cd_sectors.h"

namespace {

constexpr int kUserData = 2048;
constexpr int kUserDataOffset = 16;  // behind sync and header

// The header's kind flags follow the tracks' types (a track offered as
// blocks, or made raw again, changes them).
void SetDiscFlags(DiscImage* image) {
  uint32_t flags = 0;
  for (int i = 0; i < image->trackCount; i++) {
    int type = image->tracks[i].type;
    if (type == kTrackData || type == kTrackRaw || type == kTrackAudio) flags |= uint32_t(type);
  }
  image->discFlags = flags;
}

void MakeTrack(TrackRecord* t, int type, int blockSize, DiscImage* image) {
  t->type = type;
  t->blockSize = blockSize;
  SetDiscFlags(image);
}

// The stream begun as blocks, undone: the image file ends where the stream
// began, and the track is raw, uncompressed, from `firstBlock` again.
bool UndoStream(DiscImage* image, int firstBlock) {
  StreamRecord* s = image->currentStream;
  s->method = vzi::kMethodNone;
  s->blocksDone = firstBlock;
  MakeTrack(s->track, kTrackRaw, kRawSectorBytes, image);
  image->position = s->dataOffset;
  return fflush(image->file) == 0 && ftruncate(fileno(image->file), off_t(s->dataOffset)) == 0 &&
         fseeko(image->file, s->dataOffset, SEEK_SET) == 0;
}

}  // namespace

bool RebuildsFromData(const uint8_t* sector, uint32_t block) {
  if (sector[15] != 1) return false;  // mode 2 and others are stored as they are
  uint8_t rebuilt[kRawSectorBytes];
  Mode1Sector(rebuilt, sector + kUserDataOffset, block);
  return memcmp(rebuilt, sector, kRawSectorBytes) == 0;
}

void OfferMode1Blocks(const Job& job, DiscImage* image) {
  if (PackingCompression(job).method == vzi::kMethodNone) return;
  for (int k = 0; k < image->streamCount; k++) {
    StreamRecord& s = image->streams[k];
    TrackRecord* t = s.track;
    if (t->type != kTrackRaw || t->blockSize != kRawSectorBytes || s.sectorMode != 1) continue;
    if (t->number == 0 && t->start != 0) continue;
    MakeTrack(t, kTrackData, kUserData, image);
  }
}

Mode1Packing PackMode1Blocks(Job& job, DiscImage* image, FILE* source, const std::string& sourcePath,
                             bool systemAreaRebuilds) {
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  const int firstBlock = s->blocksDone;
  int64_t mismatch = -1;  // the track's block whose sector does not rebuild
  std::vector<uint8_t> sectors;
  auto read = [&](uint8_t* blocks, int64_t wanted) -> int64_t {
    sectors.resize(size_t(wanted) * kRawSectorBytes);
    int64_t got = int64_t(fread(sectors.data(), kRawSectorBytes, size_t(wanted), source));
    for (int64_t i = 0; i < got; i++) {
      const uint8_t* sector = sectors.data() + size_t(i) * kRawSectorBytes;
      int64_t block = int64_t(s->blocksDone) + i;
      if (!RebuildsFromData(sector, uint32_t(t->start + block))) {
        mismatch = block;
        return -1;
      }
      memcpy(blocks + size_t(i) * kUserData, sector + kUserDataOffset, kUserData);
    }
    return got;
  };
  const int64_t before = job.Progress().done();
  CompressEnd end = CompressBlocks(job, image, read, kRawSectorBytes, sourcePath);
  if (end == CompressEnd::Done) {
    if (job.Verbose())
      job.Tell(systemAreaRebuilds || t->number != 0 ? MessageId::Mode1AsBlocks
                                                    : MessageId::Mode1AsBlocksAfterSystemArea,
               image->path, t->number + 1);
    return Mode1Packing::Stored;
  }
  if (end == CompressEnd::Failed) return Mode1Packing::Failed;
  // The sectors are read once more, as they are: the work grows by those
  // read so far.
  job.Progress().Drop(before - job.Progress().done());
  if (!UndoStream(image, firstBlock)) {
    job.ShowWriteFailed(image->path);
    return Mode1Packing::Failed;
  }
  if (job.Verbose()) job.Tell(MessageId::Mode1KeptRaw, image->path, t->number + 1, mismatch);
  return Mode1Packing::KeptRaw;
}
