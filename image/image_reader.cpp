// Image reader: checks a VZI image, describes it in a DiscImage and hands its
// stored data out stream after stream in runs of at most 16 blocks.
// Reading is strictly forward, so a non-seekable input works too.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "byte_io.h"
#include "cd_address.h"
#include "chunk_decoders.h"
#include "disc_image.h"
#include "chunk_read_ahead.h"
#include "path_utils.h"
#include "text_encoding.h"
#include "sector_synthesis.h"

using namespace vzi;

// ============================================================ header
//
// The header and what follows it (the directory, or the single-track
// block) are each read in one fread and taken apart in memory: read field
// by field, a multi-track directory cost a thousand stdio calls, some 8 % of
// a small image's start-up. Each read asks for no more than the layout
// holds, so a non-seekable input is left exactly where its data begins.

static int ReadHeader(FILE* file, DiscImage* image, uint32_t* layout, uint32_t* totalBytes) {
  if (ftello(file) >= 0) fseeko(file, 0, SEEK_SET);
  uint8_t header[kHeaderBytes];
  // The description and the magic must be there; firstDataStart (152) is
  // not needed to read the image.
  if (fread(header, 1, sizeof header, file) < size_t(kMagicOffset + kMagicBytes)) return 0;
  if (memcmp(header + kMagicOffset, kMagic, sizeof kMagic) != 0) return 0;  // includes the NUL at 148
  *layout = GetU16LE(header);
  *totalBytes = GetU32LE(header + 8);
  const char* description = reinterpret_cast<const char*>(header + 12);
  std::string text = StoredTextToUtf8(description, strnlen(description, kDescriptionBytes));
  memset(image->description, 0, sizeof image->description);
  memcpy(image->description, text.data(),
         text.size() < sizeof image->description ? text.size() : sizeof image->description - 1);
  return 1;
}

// ============================================================ multi-track layout

// The last component of a stored name ("" for "." and "..").
static std::string LastComponent(const std::string& name) {
  std::string last = FileNamePartAnySeparator(name.c_str());
  return last == "." || last == ".." ? "" : last;
}

// An audio track's WAV lies in the image's folder. The stored name is used by
// its last component only, so a crafted name cannot reach outside that folder.
// A name stored in Shift-JIS names a file that its writer made under those
// bytes, or that was copied here under its UTF-8 form: the WAV is the first
// of the two (and of a UTF-8 name's Shift-JIS form) that is there; the
// UTF-8 form when none is, so a missing file is named readably.
static int SetAudioSourcePath(DiscImage* image, TrackRecord* track, const char* storedName) {
  const std::string stored(storedName, strnlen(storedName, kRecordNameBytes));
  const std::string name = StoredTextToUtf8(stored.data(), stored.size());
  const std::string folder = FolderOf(image->path.c_str());
  std::string full = folder + LastComponent(name);
  for (const std::string& other : {stored, Utf8ToStoredText(name)}) {
    if (FileExists(full.c_str())) break;
    std::string candidate = folder + LastComponent(other);
    if (candidate != full && FileExists(candidate.c_str())) full = candidate;
  }
  if (full.size() >= size_t(kMaxPathBytes)) return 0;
  track->sourcePath = full;
  return 1;
}

static void AddAudioFile(DiscImage* image, TrackRecord* track) {
  AudioFileRecord* audio = &image->audioFiles[image->audioCount];
  audio->index = image->audioCount;
  audio->track = track;
  audio->sourceBytes = 0;
  track->audio = audio;
  image->audioCount++;
}

// The directory ends with the last record's name, which must be whole: a
// directory cut short anywhere is refused.
static int ReadDirectory(FILE* file, TrackDirectory* dir) {
  auto bytes = std::make_unique<uint8_t[]>(kDirectoryBytes);
  if (fread(bytes.get(), 1, kDirectoryBytes, file) != size_t(kDirectoryBytes)) return 0;
  const uint8_t* b = bytes.get();
  dir->firstStreamTrack = b[0];
  dir->leadTracks = b[1];
  dir->totalMsf = GetU32LE(b + 2);
  const uint8_t* at = b + (kEntriesOffset - kHeaderBytes);
  for (DirectoryEntry& e : dir->entries) {
    e.startMsf = GetU32LE(at);
    e.flags = at[4];
    at += kEntryBytes;
  }
  at = b + (kRecordsOffset - kHeaderBytes);
  for (int i = 0; i < kMaxTracks; i++, at += kRecordBytes) {
    DirectoryRecord& r = dir->records[i];
    r.startBlock = GetU32LE(at);
    r.endBlock = GetU32LE(at + 4);
    r.mode = at[8];
    memcpy(r.name, at + 9, kRecordNameBytes);
    r.dataOffset = (dir->entries[i].flags & kEntryStored) ? GetU32LE(at + 9) : -1;
  }
  return 1;
}

static int TakeSlot(DiscImage* image, const TrackDirectory* dir, int i) {
  const DirectoryRecord& r = dir->records[i];
  TrackRecord* t = &image->tracks[i];
  t->number = i;
  t->start = int(r.startBlock);
  t->length = int(r.endBlock - r.startBlock);
  t->postGap = 0;
  if (i < kMaxTracks - 1 && dir->entries[i + 1].flags != 0)
    t->postGap = int(dir->records[i + 1].startBlock - r.endBlock);
  t->type = kTrackData;
  t->blockSize = 2048;
  t->sourcePath.clear();
  t->stream = nullptr;
  t->audio = nullptr;
  image->discFlags |= kDiscHasData;
  switch (r.mode) {
    case kModeData:
      AddStream(image, i, kMethodNone, r.dataOffset);
      break;
    case kModeDataLz:
      AddStream(image, i, kMethodLz, r.dataOffset);
      break;
    case kModeDataDeflate:
      AddStream(image, i, kMethodDeflate, r.dataOffset);
      break;
    case kModeRaw:
      image->discFlags |= kDiscHasRaw;
      t->type = kTrackRaw;
      t->blockSize = 2352;
      AddStream(image, i, kMethodNone, r.dataOffset);
      break;
    case kModeAudio:
      image->discFlags |= kDiscHasAudio;
      t->type = kTrackAudio;
      t->blockSize = 0;
      if (!SetAudioSourcePath(image, t, r.name)) return 0;
      AddAudioFile(image, t);
      break;
    default:
      t->type = kTrackUnknown;
      t->blockSize = 0;
      break;
  }
  return 1;
}

static int ParseMultiTrack(FILE* file, DiscImage* image) {
  auto dir = std::make_unique<TrackDirectory>();
  if (!ReadDirectory(file, dir.get())) return 0;
  image->position += kDirectoryBytes;
  image->trackCount = dir->leadTracks;
  image->totalMsf = dir->totalMsf;
  image->discFlags = 0;
  if (dir->entries[0].flags & kEntryStored) dir->records[0].startBlock = 0;  // undo the +16

  int slots = 0;
  while (slots < kMaxTracks && dir->entries[slots].flags != 0) {
    if (!TakeSlot(image, dir.get(), slots)) return 0;
    slots++;
  }
  image->trackCount = slots;
  if (slots > 0) {
    const TrackRecord& last = image->tracks[slots - 1];
    image->totalMsf = MsfFromBlock(uint32_t(last.start) + uint32_t(last.length) + uint32_t(last.postGap));
  }
  if (image->streamCount > 0) {
    SkipForward(file, image->streams[0].dataOffset - image->position);
    image->position = image->streams[0].dataOffset;
  }
  return 1;
}

// ============================================================ single-track layouts

// Length of the single track: totalBytes / 2048 (as a signed value), unless
// blockCount is marked valid; a blockCount that disagrees with totalBytes
// counts the 150-block lead-in too.
static int SingleTrackLength(uint32_t totalBytes, int lengthValid, uint32_t blockCount) {
  int fromTotal = int32_t(totalBytes) / 2048;
  if (!lengthValid) return fromTotal;
  if (int32_t(blockCount) != fromTotal) return int(blockCount - 150);
  return int(blockCount);
}

static int ParseSingleTrack(FILE* file, DiscImage* image, uint32_t layout, uint32_t totalBytes) {
  // u8 lengthValid, a byte, u32 blockCount, u32, a byte, then 345 bytes
  // that must be there (so the whole block must).
  uint8_t block[kSingleTrackBlockBytes];
  static_assert(kSingleTrackBlockBytes - kSingleTrackTailBytes == 11);
  if (fread(block, 1, sizeof block, file) != sizeof block) return 0;
  int lengthValid = block[0];
  uint32_t blockCount = GetU32LE(block + 2);
  image->position += kSingleTrackBlockBytes;

  TrackRecord* t = &image->tracks[0];
  t->number = 0;
  t->start = 0;
  t->length = SingleTrackLength(totalBytes, lengthValid, blockCount);
  t->postGap = 0;
  t->blockSize = 2048;
  t->sourcePath.clear();
  t->stream = nullptr;
  t->audio = nullptr;
  t->type = kTrackData;
  image->trackCount = 1;
  image->totalMsf = MsfFromBlock(uint32_t(t->length));
  image->discFlags = kDiscHasData;

  switch (layout) {
    case kLayoutPlain:
      AddStream(image, 0, kMethodNone, kSingleTrackDataOffset);
      break;
    case kLayoutLz:
      AddStream(image, 0, kMethodLz, kSingleTrackDataOffset);
      break;
    case kLayoutPlainExtended:
      AddStream(image, 0, kMethodNone, kExtendedDataOffset);
      break;
    case kLayoutLzExtended:
      AddStream(image, 0, kMethodLz, kExtendedDataOffset);
      break;
    case kLayoutDeflate:
      AddStream(image, 0, kMethodDeflate, kSingleTrackDataOffset);
      break;
    case kLayoutDeflateExtended:
      AddStream(image, 0, kMethodDeflate, kExtendedDataOffset);
      break;
    default:
      image->discFlags = 0;
      t->type = kTrackUnknown;
      break;
  }
  if (layout == kLayoutPlainExtended || layout == kLayoutLzExtended || layout == kLayoutDeflateExtended) {
    char extension[kExtensionBlockBytes];
    if (fread(extension, 1, sizeof extension, file) != sizeof extension) return 0;
    image->position += kExtensionBlockBytes;
  }
  return 1;
}

// Moves from a compressed stream's ChunkTable to its first chunk.
static int EnterChunkTable(DiscImage* image) {
  uint32_t first;
  if (!ReadU32LE(image->file, &first)) return 0;
  image->position += 4;
  if (!SkipForward(image->file, int64_t(first) - image->position)) return 0;
  image->position = first;
  return 1;
}

// ============================================================ interface

int ParseImage(FILE* file, DiscImage* image) {
  std::string path = image->path;
  InitImage(image);
  image->path = path;

  uint32_t layout, totalBytes;
  if (!ReadHeader(file, image, &layout, &totalBytes)) return 0;
  image->position = kHeaderBytes;
  image->file = file;

  int ok = layout == kLayoutMultiTrack ? ParseMultiTrack(file, image)
                                       : ParseSingleTrack(file, image, layout, totalBytes);
  if (!ok) return 0;
  image->currentStream = &image->streams[0];
  image->currentAudio = &image->audioFiles[0];

  if (image->streamCount > 0 && image->streams[0].method > 0) {
    if (layout == kLayoutLzExtended || layout == kLayoutDeflateExtended) {
      ReadU32OrZero(file);  // the u32 before the table
      image->position += 4;
    }
    if (!EnterChunkTable(image)) return 0;
  } else if (layout == kLayoutPlainExtended) {
    SkipForward(file, kSystemAreaData);  // stored system area, never handed out
    image->position += kSystemAreaData;
  }
  return 1;
}

int OpenImage(const char* path, DiscImage* image) {
  CloseImage(image);
  image->path = path;
  BufferedFile file = IsRegularFile(path) ? OpenBuffered(path, "rb") : BufferedFile();
  if (!file) return 0;
  if (!ParseImage(file.get(), image)) {
    image->file = nullptr;  // closed with `file`
    return 0;
  }
  image->ownedFile = std::move(file);
  return 1;
}

int CloseImage(DiscImage* image) {
  image->readAhead.reset();
  image->inflateWindow.reset();
  image->chunkFault = ChunkFault::None;
  image->ownedFile.Close();
  image->file = nullptr;
  return 1;
}

DiscImage::~DiscImage() {
  CloseImage(this);
}

void AddStream(DiscImage* image, int track, int method, int64_t dataOffset) {
  if (image->streamCount >= kMaxTracks) return;
  StreamRecord* s = &image->streams[image->streamCount];
  s->index = image->streamCount;
  s->track = &image->tracks[track];
  s->method = method;
  s->dataOffset = dataOffset;
  s->blocksDone = 0;
  image->tracks[track].stream = s;
  image->currentStream = s;
  image->streamCount++;
}

static int HasCurrentStream(const DiscImage* image) {
  return image->streamCount > 0 && image->currentStream && image->currentStream->track;
}

// The 16 system-area sectors of a raw first track, synthesised in the mode
// of the first stored sector, followed by up to 16 sectors read from the file.
static int ReadRawSystemArea(DiscImage* image, BlockRun* run, StreamRecord* s) {
  const int half = kSystemAreaBlocks * 2352;
  run->buffer.assign(2 * half, 0);
  uint8_t* stored = run->buffer.data() + half;
  size_t got = fread(stored, 1, half, image->file);
  if (got == 0) {
    image->chunkFault = ChunkFault::CutShort;
    run->count = 0;
    return 0;
  }
  int count = int(got / 2352) + kSystemAreaBlocks;
  s->blocksDone += count;
  image->position += int64_t(got);
  int mode = stored[15];
  if (mode != 1 && mode != 2) mode = memcmp(stored + 17, "CD001", 5) == 0 ? 1 : 2;
  SynthesizeSystemArea(run->buffer.data(), mode);
  run->buffer.resize(size_t(count) * 2352);
  run->count = count;
  run->sectorMode = mode;
  return count;
}

int ReadFirstRun(DiscImage* image, BlockRun* run) {
  run->count = 0;
  if (!HasCurrentStream(image)) return 0;
  StreamRecord* s = image->currentStream;
  if (s->track->number != 0) {
    run->sectorMode = 0;
    return ReadNextRun(image, run);
  }
  if (run->blockSize == 2048) {
    run->buffer.assign(kSystemAreaData, 0);
    run->count = kSystemAreaBlocks;
    run->sectorMode = 1;
    s->blocksDone += kSystemAreaBlocks;
    return kSystemAreaBlocks;
  }
  if (run->blockSize != 2352) return 0;
  return ReadRawSystemArea(image, run, s);
}

static int ReadStoredRun(DiscImage* image, BlockRun* run, uint32_t blocks) {
  size_t bytes = size_t(blocks) * size_t(run->blockSize);
  run->buffer.resize(bytes);  // only whole blocks read are handed out: no need to clear
  size_t got = fread(run->buffer.data(), 1, bytes, image->file);
  image->position += int64_t(got);
  run->count = int(got / size_t(run->blockSize));
  image->currentStream->blocksDone += run->count;
  return run->count;
}

// A decoded chunk is handed out only when it is whole: every block it
// covers (`needed`) came out, from exactly the bytes its header announced
// (chunk_fault.h). Anything else stops the stream there, at the chunk's
// first block, with the reason kept: the chunks after it lie where its
// header says, which is not to be trusted then, and a High Compress chunk
// after it may refer to its bytes.
static bool TakeChunk(DiscImage* image, BlockRun* run, uint32_t needed) {
  if (image->chunkFault == ChunkFault::None && uint32_t(run->count) < needed)
    image->chunkFault = ChunkFault::Short;
  if (image->chunkFault != ChunkFault::None) {
    run->count = 0;
    return false;
  }
  image->currentStream->blocksDone += run->count;
  return true;
}

int ReadNextRun(DiscImage* image, BlockRun* run) {
  run->count = 0;
  if (!HasCurrentStream(image) || run->blockSize <= 0 || run->blockSize > 2352) return 0;
  StreamRecord* s = image->currentStream;
  const TrackRecord* t = s->track;
  uint32_t n = uint32_t(t->length) - uint32_t(s->blocksDone);
  if (n > kBlocksPerChunk) n = kBlocksPerChunk;

  image->chunkFault = ChunkFault::None;
  switch (s->method) {
    case kMethodNone:
      if (ReadStoredRun(image, run, n) < int(n)) image->chunkFault = ChunkFault::CutShort;
      break;
    case kMethodLz:
      ReadLzRun(image, run);
      if (!TakeChunk(image, run, n)) return 0;
      break;
    case kMethodDeflate:
      ReadDeflateRun(image, run);
      if (!TakeChunk(image, run, n)) return 0;
      break;
    default:
      return 0;
  }
  if (s->blocksDone > t->length) {
    // The last chunk may decode more blocks than the track has left.
    int64_t excess = int64_t(s->blocksDone) - t->length;
    run->count = run->count > excess ? int(run->count - excess) : 0;
  }
  return run->count;
}

int NextStream(DiscImage* image) {
  if (!HasCurrentStream(image) || image->currentStream->index + 1 >= image->streamCount) return 0;
  const StreamRecord* left = image->currentStream;
  if (left->method == kMethodDeflate && left->blocksDone < left->track->length) {
    // Its chunks that were not decoded are missing from the window.
    if (!image->inflateWindow) image->inflateWindow = NewInflateWindow();
    image->inflateWindow->damaged = true;
  }
  StreamRecord* s = ++image->currentStream;
  image->chunkFault = ChunkFault::None;
  DropReadAhead(image);
  int64_t actual = ftello(image->file);
  if (actual >= 0) image->position = actual;
  if (!SkipForward(image->file, s->dataOffset - image->position)) return 0;
  image->position = s->dataOffset;
  if (s->method > 0) return EnterChunkTable(image);
  return 1;
}

int ReadChunkTable(DiscImage* image, ChunkTable* table) {
  table->values.clear();
  if (image->streamCount == 0) return 0;
  const StreamRecord* s = &image->streams[0];
  if (s->method == kMethodNone) return 0;
  if (fseeko(image->file, s->dataOffset, SEEK_SET) != 0) return 0;
  uint32_t n = (uint32_t(s->track->length) + 15) / kBlocksPerChunk;
  if (s->dataOffset == kExtendedDataOffset) ReadU32OrZero(image->file);
  table->values.reserve(n < 65536 ? n : 65536);  // grows only as far as the file holds values
  for (uint32_t i = 0; i < n; i++) {
    uint32_t v;
    if (!ReadU32LE(image->file, &v)) break;
    if (v >= 0xFFFEFFFE || (i >= 1 && v < table->values.back())) break;
    table->values.push_back(v);
  }
  if (!table->values.empty()) {
    fseeko(image->file, table->values[0], SEEK_SET);
    image->position = table->values[0];
  }
  return int(table->values.size());
}

int64_t CopyStoredBlocks(DiscImage* image, int out, int64_t maxBlocks) {
  if (!HasCurrentStream(image) || image->currentStream->method != kMethodNone) return 0;
  StreamRecord* s = image->currentStream;
  const int64_t blockSize = s->track->blockSize;
  struct stat st;
  int in = fileno(image->file);
  if (blockSize <= 0 || fstat(in, &st) != 0) return 0;
  int64_t whole = (int64_t(st.st_size) - image->position) / blockSize;  // whole blocks left in the file
  int64_t blocks = maxBlocks < whole ? maxBlocks : whole;
  if (blocks <= 0) return 0;
  int64_t offset = image->position;
  int64_t copied = CopyFileBytes(in, &offset, out, blocks * blockSize);
  if (copied < 0) return -1;
  int64_t done = copied / blockSize;
  image->position += done * blockSize;
  s->blocksDone += int(done);
  fseeko(image->file, image->position, SEEK_SET);  // the stream reads on from here
  return done;
}
