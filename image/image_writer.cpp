// Image writer: resets a DiscImage, describes it as a multi-track (layout 5)
// header and directory, and appends stream data: uncompressed run by run,
// or compressed as a ChunkTable and its chunks.
// Everything the format stores in 32 bits is checked to fit before a record
// is built, so an image that cannot be described is refused, never written
// with wrapped offsets.
#include <algorithm>
#include <cstring>
#include <string>

#include "byte_io.h"
#include "cd_address.h"
#include "disc_image.h"
#include "path_utils.h"
#include "text_encoding.h"
#include "sector_synthesis.h"

using namespace vzi;

// Puts the image back to its empty state and can be called again on a used one; a null image gives
// 0. It covers all kMaxTracks slots, not just those in use, so nothing of an earlier disc is left
// behind a smaller trackCount.
int InitImage(DiscImage* image) {
  if (!image) return 0;
  image->path.clear();
  image->readAhead.reset();
  image->inflateWindow.reset();
  image->chunkFault = ChunkFault::None;
  image->ownedFile.Close();
  image->file = nullptr;
  image->position = 0;
  image->discFlags = 0;
  memset(image->description, 0, sizeof image->description);
  image->trackCount = 0;
  image->totalMsf = 0;
  for (int i = 0; i < kMaxTracks; i++) {
    TrackRecord& t = image->tracks[i];
    // The slot index doubles as the 0-based track number. BuildDirectory relies on this when it
    // uses track->number to find a stream's directory record.
    t.number = i;
    t.type = kTrackUnknown;
    t.start = t.length = t.postGap = t.blockSize = 0;
    t.sourcePath.clear();
    t.stream = nullptr;
    t.audio = nullptr;
    image->streams[i] = StreamRecord{i, nullptr, -1, kFirstDataOffset, 0, 0, 0, 0, 0};
    image->audioFiles[i].index = i;
    image->audioFiles[i].track = nullptr;
    image->audioFiles[i].sourceBytes = 0;
    image->audioFiles[i].placedName[0] = 0;
  }
  image->streamCount = 0;
  // The current stream points at slot 0 even though streamCount is 0. Its track is null until one
  // is attached, and that null is what makes WriteRun and BeginCompressedStream refuse an image
  // that has only been reset.
  image->currentStream = &image->streams[0];
  image->audioCount = 0;
  image->currentAudio = &image->audioFiles[0];
  return 1;
}

// The overwrite form leaves plain members uninitialised, so InitImage has to run before anything
// reads the image.
std::unique_ptr<DiscImage> NewDiscImage() {
  auto image = std::make_unique_for_overwrite<DiscImage>();
  InitImage(image.get());
  return image;
}

// ============================================================ records

// discKind by the set of track kinds (data 0x1, raw 0x2, audio 0x4).
static int DiscKind(uint32_t discFlags) {
  // Indexed by the flag set: data with audio is 0x1 | 0x4 = 5, which gives kind 1. The empty set
  // gives -1, so BuildHeader refuses an image without track flags.
  static const int kinds[8] = {-1, 0, 5, 6, 2, 1, 6, 6};
  return discFlags < 8 ? kinds[discFlags] : -1;
}

// Returns null when the flags give no kind, a track has a negative length or an unknown type, or
// the total does not fit in 32 bits. The caller must have set discFlags to match the tracks, since
// they are not compared here.
std::unique_ptr<ImageHeader> BuildHeader(const DiscImage* image) {
  int kind = DiscKind(image->discFlags);
  if (kind < 0) return nullptr;
  // Summed in 64 bits so that the limit test below sees the true size: 2,000,000 raw blocks make
  // 4,704,000,000 bytes, which is refused, where a 32-bit sum would have wrapped to a small
  // number. Audio tracks count too, although their data is not held in a stream.
  uint64_t total = 0;
  for (int i = 0; i < image->trackCount; i++) {
    const TrackRecord& t = image->tracks[i];
    if (t.length < 0) return nullptr;
    if (t.type == kTrackData)
      total += uint64_t(t.length) * 2048;
    else if (t.type == kTrackRaw || t.type == kTrackAudio)
      total += uint64_t(t.length) * 2352;
    else
      return nullptr;
  }
  if (total > UINT32_MAX) return nullptr;

  auto h = std::make_unique<ImageHeader>();
  memset(h.get(), 0, sizeof *h);
  h->layout = kLayoutMultiTrack;
  h->discKind = uint16_t(kind);
  h->systemAreaBytes = (image->discFlags & kDiscHasRaw) ? kSystemAreaRaw : kSystemAreaData;
  h->totalBytes = uint32_t(total);
  // The text is fitted to one byte less than the field, so the zero fill above supplies the
  // terminating NUL. The copy has no length check of its own and depends on that fit.
  std::string stored = Utf8ToStoredText(FitStoredText(image->description, kDescriptionBytes - 1));
  memcpy(h->description, stored.data(), stored.size());
  memcpy(h->magic, kMagic, sizeof kMagic);
  if (image->streamCount > 0 && image->streams[0].track)
    h->firstDataStart = uint32_t(image->streams[0].track->start);
  return h;
}

// Raw and audio tracks are settled by type alone. For a data track the mode follows its stream's
// method, so the method must be final before the directory is built; a data track without a stream
// falls to kModeDataOther.
static int RecordMode(const TrackRecord& t) {
  if (t.type == kTrackRaw) return kModeRaw;
  if (t.type == kTrackAudio) return kModeAudio;
  const StreamRecord* s = TrackStream(t);
  switch (s ? s->method : -1) {
    case kMethodNone:
      return kModeData;
    case kMethodLz:
      return kModeDataLz;
    case kMethodDeflate:
      return kModeDataDeflate;
    default:
      return kModeDataOther;
  }
}

// The WAV name an audio track gets in the image's folder. The field holds
// 127 bytes and a NUL; a longer name is refused, since a cut name would
// point at another file.
static int SetAudioName(DirectoryRecord* r, const TrackRecord& t) {
  const AudioFileRecord* a = TrackAudio(t);
  std::string name = Utf8ToStoredText(
      a && a->placedName[0] ? a->placedName : ReplaceExtension(FileNamePart(t.sourcePath.c_str()), ".wav"));
  if (name.size() >= sizeof r->name) return 0;
  memcpy(r->name, name.c_str(), name.size() + 1);
  return 1;
}

// Fills the entry and the record of slot i, or returns 0 for a type the directory cannot express.
// Leaving kEntryStored off audio tracks is what later makes WriteDirectoryRecord write a file name
// in place of a data offset.
static int FillSlot(TrackDirectory* d, const TrackRecord& t, int i) {
  if (t.type != kTrackData && t.type != kTrackRaw && t.type != kTrackAudio) return 0;
  d->entries[i].startMsf = MsfFromBlock(uint32_t(t.start));
  d->entries[i].flags = t.type == kTrackAudio ? kEntryPresent : kEntryPresent | kEntryStored;
  DirectoryRecord& r = d->records[i];
  r.startBlock = uint32_t(t.start);
  // The end is exclusive: start 1000 with length 300 gives 1300, and the last block is 1299.
  r.endBlock = uint32_t(t.start) + uint32_t(t.length);
  r.mode = uint8_t(RecordMode(t));
  // Marks the record as having no stream data. BuildDirectory replaces it for tracks that own a
  // stream; a stored track without one reaches the file as 0xFFFFFFFF.
  r.dataOffset = -1;
  return t.type == kTrackAudio ? SetAudioName(&r, t) : 1;
}

// The order matters: FillSlot sets the offsets to -1, so the stream offsets go in after it, and
// the system-area shift comes last because it adjusts values FillSlot has computed.
std::unique_ptr<TrackDirectory> BuildDirectory(const DiscImage* image) {
  if (image->trackCount < 0 || image->trackCount > kMaxTracks) return nullptr;
  auto d = std::make_unique<TrackDirectory>();
  memset(d.get(), 0, sizeof *d);
  int first = 1;
  if (image->streamCount > 0 && image->streams[0].track) first = image->streams[0].track->number + 1;
  d->firstStreamTrack = uint8_t(first);
  // With the first stream on track 3 there are 2 lead tracks. When it is on track 1, or there is
  // no stream, the field holds the whole track count instead.
  d->leadTracks = uint8_t(first > 1 ? first - 1 : image->trackCount);
  d->totalMsf = image->totalMsf;
  for (int i = 0; i < image->trackCount; i++)
    if (!FillSlot(d.get(), image->tracks[i], i)) return nullptr;
  for (int k = 0; k < image->streamCount; k++) {
    const StreamRecord& s = image->streams[k];
    if (!s.track || s.dataOffset < 0 || s.dataOffset > int64_t(UINT32_MAX)) return nullptr;
    d->records[s.track->number].dataOffset = s.dataOffset;
  }
  if (image->trackCount > 0 && image->tracks[0].type != kTrackAudio) {
    // The 16 system-area blocks of the first track are not stored.
    uint32_t msf = d->entries[0].startMsf;
    d->entries[0].startMsf = (msf & ~0xFFu) | ((msf + kSystemAreaBlocks) & 0xFF);
    // The end block stays where it was, so the record spans just the stored blocks: a track at 0
    // with length 1000 becomes 16 to 1000.
    d->records[0].startBlock += kSystemAreaBlocks;
  }
  return d;
}

// ============================================================ on-disk writers

static int WriteAt(FILE* file, int64_t offset, const uint8_t* bytes, size_t size) {
  // On a stream that cannot tell its position, such as a pipe, the seek is skipped and the bytes
  // land wherever the stream stands. The header and directory must therefore be written in file
  // order.
  if (ftello(file) >= 0 && fseeko(file, offset, SEEK_SET) != 0) return 0;
  return fwrite(bytes, 1, size, file) == size;
}

// Serialised field by field into a zeroed buffer, so struct padding and host byte order do not
// reach the file and gaps between fields are zero.
int WriteHeaderRecord(const ImageHeader* h, FILE* file) {
  uint8_t b[kHeaderBytes] = {};
  PutU16LE(h->layout, b);
  PutU16LE(h->discKind, b + 2);
  PutU32LE(h->systemAreaBytes, b + 4);
  PutU32LE(h->totalBytes, b + 8);
  memcpy(b + 12, h->description, kDescriptionBytes);
  memcpy(b + kMagicOffset, h->magic, kMagicBytes);
  PutU32LE(h->firstDataStart, b + 152);
  return WriteAt(file, 0, b, sizeof b);
}

static void PutMsf3(uint32_t msf, uint8_t* b) {
  // This stores four bytes, the top one zero, so a field directly behind the three MSF bytes has
  // to be written after this call.
  PutU32LE(msf & 0xFFFFFF, b);
}

int WriteDirectoryRecord(const TrackDirectory* d, FILE* file) {
  std::vector<uint8_t> b(kDirectoryBytes, 0);
  b[0] = d->firstStreamTrack;
  b[1] = d->leadTracks;
  PutMsf3(d->totalMsf, &b[2]);
  for (int i = 0; i < kMaxTracks; i++) {
    // The offset constants count from the start of the file, while this buffer begins behind the
    // header, hence the subtraction.
    uint8_t* e = &b[kEntriesOffset - kHeaderBytes + kEntryBytes * i];
    PutMsf3(d->entries[i].startMsf, e);
    e[4] = d->entries[i].flags;
    const DirectoryRecord& r = d->records[i];
    uint8_t* rec = &b[kRecordsOffset - kHeaderBytes + kRecordBytes * i];
    PutU32LE(r.startBlock, rec);
    PutU32LE(r.endBlock, rec + 4);
    rec[8] = r.mode;
    // The same bytes hold either an offset or a name, and this flag decides which. Unused slots
    // have no flags and take the name branch, which copies zeros.
    if (d->entries[i].flags & kEntryStored)
      PutU32LE(uint32_t(r.dataOffset), rec + 9);  // the other 124 name bytes stay zero
    else
      memcpy(rec + 9, r.name, kRecordNameBytes);
  }
  return WriteAt(file, kHeaderBytes, b.data(), b.size());
}

// Both records are built before either is written, so an image that cannot
// be described is refused without touching the file (which matters when an
// existing image is rewritten in place).
int WriteImageHeader(DiscImage* image, FILE* file) {
  auto header = BuildHeader(image);
  auto directory = header ? BuildDirectory(image) : nullptr;
  if (!directory || !WriteHeaderRecord(header.get(), file)) return 0;
  // Assigned, not added, because the header goes to offset 0 whatever the position was before. If
  // the directory then fails, the position still stands behind the header.
  image->position = kHeaderBytes;
  if (!WriteDirectoryRecord(directory.get(), file)) return 0;
  image->position += kDirectoryBytes;
  return 1;
}

// ============================================================ stream data

int WriteRun(BlockRun* run, DiscImage* image) {
  StreamRecord* s = image->currentStream;
  // Streams with a compression method are refused here; their blocks have to go through
  // WriteCompressedBlocks so that the chunk table knows them.
  if (!s || !s->track || s->method != kMethodNone || run->blockSize <= 0) return 0;
  int n = run->count < kBlocksPerChunk ? run->count : kBlocksPerChunk;
  int held = int(run->buffer.size() / size_t(run->blockSize));
  // Trusting count alone could read past the buffer: a count of 16 with 10 blocks held writes 10.
  if (n > held) n = held;
  for (int i = 0; i < n; i++) {
    if (run->blockSize == 2336) {
      uint8_t head[kSectorHeadBytes];
      // The sector address comes from blocksDone, so that counter may advance only once a block is
      // fully written.
      BuildSectorHead(head, uint32_t(s->track->start) + uint32_t(s->blocksDone), run->sectorMode & 0xFF);
      size_t put = fwrite(head, 1, sizeof head, image->file);
      image->position += int64_t(put);
      if (put != sizeof head) {
        run->count = i;
        return i;
      }
    }
    const uint8_t* block = run->buffer.data() + size_t(i) * size_t(run->blockSize);
    size_t put = fwrite(block, 1, size_t(run->blockSize), image->file);
    image->position += int64_t(put);
    if (put != size_t(run->blockSize)) {
      // The count is cut to the whole blocks written, while image->position also includes the
      // bytes of the partial one, keeping it in step with the file.
      run->count = i;
      return i;
    }
    s->blocksDone++;
  }
  run->count = n;
  return n;
}

// ============================================================ compressed stream data

int BeginCompressedStream(DiscImage* image, CompressedStreamWriter* stream, const ChunkCoding& coding) {
  // Sets the stream's method and dataOffset, which the directory is built from, so an image header
  // written before this call does not describe the stream and must be written again.
  StreamRecord* s = image->currentStream;
  if (!s || !s->track || coding.method == kMethodNone) return 0;
  int64_t at = ftello(image->file);
  if (at < 0) return 0;
  int64_t blocks = int64_t(s->track->length) - s->blocksDone;
  // Rounds up: 100 remaining blocks need 7 chunks, six full ones and one of 4 blocks.
  stream->chunkCount = blocks > 0 ? (blocks + kBlocksPerChunk - 1) / kBlocksPerChunk : 0;
  stream->tableOffset = at;
  stream->offsets.clear();
  s->method = coding.method;
  s->dataOffset = at;
  image->position = at;
  StartChunkEncoder(&stream->encoder, coding);
  // Reserves the table in front of the chunks, since their offsets are not known yet. It has one
  // entry more than there are chunks, for the end of the last: 7 chunks take 32 bytes.
  std::vector<uint8_t> room(size_t(stream->chunkCount + 1) * 4, 0);
  size_t put = fwrite(room.data(), 1, room.size(), image->file);
  image->position += int64_t(put);
  return put == room.size();
}

// Returns the blocks written, which is fewer than asked when the table is full or a write fails.
// Each call starts a fresh chunk, so 40 blocks use three slots (16, 16 and 8); a count that is not
// a multiple of 16 is therefore fit only for the final call.
int WriteCompressedBlocks(DiscImage* image, CompressedStreamWriter* stream, const uint8_t* data, int blocks) {
  StreamRecord* s = image->currentStream;
  const int blockSize = 2048;
  const size_t chunkBytes = size_t(kBlocksPerChunk) * blockSize;
  // Room is counted in unused table slots, so more chunks than the table was reserved for can
  // never be recorded.
  int64_t room = (stream->chunkCount - int64_t(stream->offsets.size())) * kBlocksPerChunk;
  if (blocks > room) blocks = int(room);
  if (blocks <= 0) return 0;
  EncodeChunks(&stream->encoder, data, size_t(blocks) * blockSize, chunkBytes, blockSize, &stream->chunks);
  int written = 0;
  for (const EncodedChunk& c : stream->chunks) {
    int64_t at = image->position;
    if (at > int64_t(UINT32_MAX)) break;  // the table cannot name it
    size_t put = fwrite(c.bytes.data(), 1, c.bytes.size(), image->file);
    image->position += int64_t(put);
    if (put != c.bytes.size()) break;
    // Recorded after the whole chunk is out, so a failed write leaves no entry for a partial
    // chunk.
    stream->offsets.push_back(uint32_t(at));
    int n = std::min(blocks - written, kBlocksPerChunk);
    written += n;
    s->blocksDone += n;
  }
  return written;
}

// Call once after the last blocks; until then the table on disk holds zeros. With 7 chunks planned
// and 5 written, entries 5 to 7 all name the end, so the missing chunks read as empty.
int FinishCompressedStream(DiscImage* image, CompressedStreamWriter* stream) {
  int64_t end = image->position;
  if (end > int64_t(UINT32_MAX)) return 0;
  std::vector<uint8_t> table(size_t(stream->chunkCount + 1) * 4);
  for (int64_t k = 0; k <= stream->chunkCount; k++) {
    // A stream that ended early points its missing chunks at its end.
    uint32_t v = size_t(k) < stream->offsets.size() ? stream->offsets[size_t(k)] : uint32_t(end);
    PutU32LE(v, &table[size_t(k) * 4]);
  }
  if (fseeko(image->file, stream->tableOffset, SEEK_SET) != 0) return 0;
  if (fwrite(table.data(), 1, table.size(), image->file) != table.size()) return 0;
  // Returns to the end of the data, where image->position still points, so that the next stream is
  // appended there and does not overwrite the chunks.
  return fseeko(image->file, end, SEEK_SET) == 0;
}
