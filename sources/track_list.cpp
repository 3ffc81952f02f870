// Track list operations (see track_list.h).
//
// Invariants: the k-th data track of the list owns streams[k] and the k-th
// audio track audioFiles[k]; each record's index is its slot and points back
// at its track; starts and post-gaps follow UpdateTrackPosition in list
// order; totalMsf is the MSF of the last track's end (0 for an empty list).
#include "track_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "byte_io.h"
#include "cd_address.h"
#include "mp3_length.h"
#include "path_utils.h"
#include "sector_synthesis.h"
#include "track_probes.h"

using namespace vzi;

namespace {

constexpr int kSectorsPerSecond = 75;

bool IsDataType(int type) {
  return type == kTrackData || type == kTrackRaw;
}

void SetTotalMsf(DiscImage* image) {
  if (image->trackCount == 0) {
    image->totalMsf = 0;
    return;
  }
  const TrackRecord& last = image->tracks[image->trackCount - 1];
  image->totalMsf = MsfFromBlock(uint32_t(last.start) + uint32_t(last.length));
}

int PathFits(const char* path) {
  return strlen(path) < size_t(kMaxPathBytes);
}

void SetSourcePath(TrackRecord* t, const char* path) {
  t->sourcePath = path;
}

StreamRecord* AddDataStream(DiscImage* image, TrackRecord* t, int sectorMode, int sourceIsIsoVolume) {
  StreamRecord* s = TakeStreamRecord(image);
  s->track = t;
  t->stream = s;
  s->method = kMethodNone;
  s->dataOffset = kFirstDataOffset;
  s->sectorMode = sectorMode;
  s->sourceIsIsoVolume = sourceIsIsoVolume;
  s->blocksDone = 0;
  s->paddedBytes = 0;
  s->systemAreaNonZero = 0;
  return s;
}

// Where the user data of a block of the source starts: raw sectors carry a
// sync and header (2352) and mode 2 a subheader in front of it.
size_t UserDataOffset(const uint8_t* block, int blockSize, int sectorMode) {
  if (blockSize == 2336) return sectorMode == 2 ? 8 : 0;
  if (blockSize == 2352) return block[15] == 2 ? 24 : 16;
  return 0;
}

// The first of the first 16 blocks (the system area, which an image never
// stores for its first track) that does not come back when the image is
// read, plus one; 0 when all do. A raw mode-1 sector comes back whole as
// synthesis makes it, so it is judged whole, as every stored sector is (a
// reserved byte or an address of its own is lost too); of other blocks,
// whose heads and subheaders the reader makes otherwise, the 2048 data
// bytes count.
int SystemAreaHoldsData(const uint8_t* bytes, size_t size, int blockSize, int sectorMode) {
  for (size_t k = 0; k < 16 && (k + 1) * size_t(blockSize) <= size; k++) {
    const uint8_t* block = bytes + k * size_t(blockSize);
    if (blockSize == 2352 && block[15] == 1) {
      if (!IsSynthesizedSystemSector(block, int(k))) return int(k) + 1;
      continue;
    }
    const uint8_t* data = block + UserDataOffset(block, blockSize, sectorMode);
    for (size_t i = 0; i < 2048; i++)
      if (data[i] != 0) return int(k) + 1;
  }
  return 0;
}

// An audio track of `length` sectors and `blockSize` source bytes per sector.
void AddAudio(DiscImage* image, const char* path, int length, int blockSize, uint32_t sourceBytes) {
  TrackRecord* t = TakeTrackSlot(image);
  image->discFlags |= kDiscHasAudio;
  t->type = kTrackAudio;
  UpdateTrackPosition(t);
  t->length = length;
  t->blockSize = blockSize;
  SetSourcePath(t, path);
  AudioFileRecord* a = TakeAudioRecord(image);
  a->track = t;
  t->audio = a;
  a->sourceBytes = sourceBytes;
  SetTotalMsf(image);
}

void PointRecordAt(TrackRecord* track, TrackRecord* to) {
  if (StreamRecord* s = TrackStream(*track)) s->track = to;
  if (AudioFileRecord* a = TrackAudio(*track)) a->track = to;
}

// Exchanges the records of two tracks of one kind (member: TrackRecord::stream
// or TrackRecord::audio), so that records stay in list order.
template <typename Record>
void ExchangeRecords(TrackRecord* a, TrackRecord* b, Record* TrackRecord::*member) {
  Record* ra = a->*member;
  Record* rb = b->*member;
  std::swap(*ra, *rb);
  std::swap(ra->index, rb->index);  // indexes stay with their slots
  std::swap(a->*member, b->*member);
}

}  // namespace

// ============================================================ slots

int PostGap(int earlier, int later) {
  static const int table[5][5] = {
      {0, 0, 0, 0, 0}, {0, 150, 150, 0, 150}, {0, 150, 150, 0, 150}, {0, 0, 0, 0, 0}, {0, 1, 1, 0, 1},
  };
  if (earlier < 0 || earlier > 4 || later < 0 || later > 4) return 0;
  return table[earlier][later];
}

TrackRecord* TakeTrackSlot(DiscImage* image) {
  TrackRecord* t = &image->tracks[image->trackCount];
  t->number = image->trackCount++;
  return t;
}

StreamRecord* TakeStreamRecord(DiscImage* image) {
  StreamRecord* s = &image->streams[image->streamCount];
  s->index = image->streamCount++;
  return s;
}

AudioFileRecord* TakeAudioRecord(DiscImage* image) {
  AudioFileRecord* a = &image->audioFiles[image->audioCount];
  a->index = image->audioCount++;
  return a;
}

void UpdateTrackPosition(TrackRecord* t) {
  const StreamRecord* s = IsDataType(t->type) ? TrackStream(*t) : nullptr;
  bool fixedStart = s && s->sourceIsIsoVolume == 1;
  if (t->number == 0) {
    // A first track starts the disc, except an ISO 9660 volume, whose
    // descriptors say where it stands.
    if (!fixedStart) t->start = 0;
    return;
  }
  TrackRecord* p = t - 1;
  if (fixedStart) {
    p->postGap = t->start - (p->start + p->length);
  } else {
    p->postGap = PostGap(p->type, t->type);
    t->start = p->start + p->length + p->postGap;
  }
}

// ============================================================ adds

int AddTrackFile(DiscImage* image, const char* path) {
  if (image->trackCount >= kMaxTracks || !PathFits(path)) return 0;
  if (HasExtension(path, ".wav")) return AddWavTrack(image, path);
  if (HasExtension(path, ".mp3")) return AddMp3Track(image, path);
  return AddIsoTrack(image, path) || AddRawTrack(image, path);
}

int AddWavTrack(DiscImage* image, const char* path) {
  if (image->trackCount >= kMaxTracks || !PathFits(path)) return 0;
  WavInfo wav;
  if (!ProbeWavFile(path, &wav)) return 0;
  // dataSize x 75 / byteRate, without overflowing: whole seconds, then the rest.
  uint64_t length = uint64_t(wav.dataSize / wav.byteRate) * kSectorsPerSecond +
                    uint64_t(wav.dataSize % wav.byteRate) * kSectorsPerSecond / wav.byteRate;
  CloseWavProbe(&wav);
  AddAudio(image, path, int(length), int(wav.byteRate / kSectorsPerSecond), wav.fileSize);
  return 1;
}

int AddMp3Track(DiscImage* image, const char* path) {
  if (image->trackCount >= kMaxTracks || !PathFits(path)) return 0;
  Mp3Info mp3;
  if (!ProbeMp3File(path, &mp3)) return 0;
  CloseMp3Probe(&mp3);
  // The length a decoder gives: its frames counted, the encoder's delay and
  // padding taken off. Only when the frames cannot be walked, the estimate
  // from the size at the first frame's bit rate (bitrate x 5 / 3 bytes make
  // one 1/75-second sector).
  Mp3Length measured;
  uint64_t perSector5 = uint64_t(mp3.bitrate) * 5;
  uint64_t length = MeasureMp3File(path, &measured)
                        ? uint64_t(Mp3CdSectors(measured))
                        : (uint64_t(mp3.fileSize) * 3 + perSector5 - 1) / perSector5;
  AddAudio(image, path, int(length), int(mp3.bitrate * 5 / 3), mp3.fileSize);
  return 1;
}

int AddIsoTrack(DiscImage* image, const char* path) {
  if (image->trackCount >= kMaxTracks || !PathFits(path)) return 0;
  IsoProbe probe;
  if (!ProbeIsoImage(path, &probe)) return 0;
  int type = probe.blockSize == 2048 ? kTrackData : kTrackRaw;
  image->discFlags |= type == kTrackData ? kDiscHasData : kDiscHasRaw;
  TrackRecord* t = TakeTrackSlot(image);
  t->type = type;
  t->start = probe.startSector;
  StreamRecord* s = AddDataStream(image, t, probe.sectorMode, 1);
  UpdateTrackPosition(t);
  // A file cut inside its last block keeps that block, completed with zeros.
  int64_t tail = probe.fileSize > 0 ? probe.fileSize % probe.blockSize : 0;
  t->length = probe.volumeSize + (tail ? 1 : 0);
  s->paddedBytes = tail ? int(probe.blockSize - tail) : 0;
  s->systemAreaNonZero =
      SystemAreaHoldsData(probe.buffer.data(), probe.buffer.size(), probe.blockSize, probe.sectorMode);
  t->blockSize = probe.blockSize;
  SetSourcePath(t, path);
  memset(image->description, 0, sizeof image->description);
  memcpy(image->description, probe.volumeId, strlen(probe.volumeId));
  ReleaseIsoProbe(&probe);
  SetTotalMsf(image);
  return 1;
}

int AddRawTrack(DiscImage* image, const char* path) {
  if (image->trackCount >= kMaxTracks || !PathFits(path)) return 0;
  if (!IsRegularFile(path)) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  std::vector<uint8_t> head(size_t(16) * 2352);
  size_t got = fread(head.data(), 1, head.size(), f);
  int64_t size = -1;
  if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  fclose(f);
  int blockSize = 0;
  if (size >= 0) {
    for (int candidate : {2048, 2336, 2352}) {
      if (size % candidate == 0) {
        blockSize = candidate;
        break;
      }
    }
  }
  if (blockSize == 0 || size / blockSize > INT32_MAX) return 0;
  int type = blockSize == 2048 ? kTrackData : kTrackRaw;
  image->discFlags |= type == kTrackData ? kDiscHasData : kDiscHasRaw;
  TrackRecord* t = TakeTrackSlot(image);
  t->type = type;
  SetSourcePath(t, path);
  t->length = int(size / blockSize);
  t->blockSize = blockSize;
  StreamRecord* s = AddDataStream(image, t, type == kTrackData ? 1 : 2, 0);
  s->systemAreaNonZero = SystemAreaHoldsData(head.data(), got, blockSize, s->sectorMode);
  UpdateTrackPosition(t);
  SetTotalMsf(image);
  return 1;
}

// ============================================================ edits

int SwapWithPrevious(DiscImage* image, int i) {
  if (i < 1 || i >= image->trackCount) return 0;
  TrackRecord* a = &image->tracks[i - 1];
  TrackRecord* b = &image->tracks[i];
  PointRecordAt(b, a);
  PointRecordAt(a, b);
  std::swap(*a, *b);
  a->number = i - 1;
  b->number = i;
  if (a->type == kTrackAudio && b->type == kTrackAudio)
    ExchangeRecords(a, b, &TrackRecord::audio);
  else if (IsDataType(a->type) && IsDataType(b->type))
    ExchangeRecords(a, b, &TrackRecord::stream);
  for (int k = i - 1; k < image->trackCount; k++) UpdateTrackPosition(&image->tracks[k]);
  SetTotalMsf(image);
  return 1;
}

int SwapWithNext(DiscImage* image, int i) {
  return SwapWithPrevious(image, i + 1);
}

int RemoveTrack(DiscImage* image, int i) {
  for (int j = i; SwapWithNext(image, j); j++) {
  }
  TrackRecord* t = &image->tracks[--image->trackCount];
  SetTotalMsf(image);
  if (t->type == kTrackAudio) {
    AudioFileRecord* a = &image->audioFiles[--image->audioCount];
    a->track = nullptr;
    a->sourceBytes = 0;
    a->placedName[0] = '\0';
  } else if (IsDataType(t->type)) {
    StreamRecord* s = &image->streams[--image->streamCount];
    *s = StreamRecord{s->index, nullptr, -1, kFirstDataOffset, 0, 0, 0, 0, 0};
  }
  t->type = kTrackUnknown;
  t->start = t->length = t->blockSize = 0;
  t->postGap = PostGap(0, 0);
  t->sourcePath.clear();
  t->stream = nullptr;
  t->audio = nullptr;
  return 1;
}

// Sort key: the file name without its extension, compared byte by byte.
static std::string SortKey(const TrackRecord& t) {
  return BaseName(t.sourcePath.c_str());
}

// Gnome sort by SortKey, in the order of file managers, over the pairs `may` allows to be exchanged.
template <typename May>
static int GnomeSort(DiscImage* image, May may) {
  if (!image || image->trackCount < 2) return 0;
  int exchanges = 0;
  for (int i = 0; i < image->trackCount - 1;) {
    std::string a = SortKey(image->tracks[i]), b = SortKey(image->tracks[i + 1]);
    if (CompareNames(a, b) > 0 && may(i)) {
      SwapWithNext(image, i);
      exchanges++;
      i = i > 0 ? i - 1 : 1;
    } else {
      i++;
    }
  }
  return exchanges;
}

int SortTracks(DiscImage* image) {
  return GnomeSort(image, [](int) { return true; });
}

int SortAudioTracks(DiscImage* image) {
  return GnomeSort(image, [image](int i) {
    return image->tracks[i].type == kTrackAudio && image->tracks[i + 1].type == kTrackAudio &&
           SwapKeepsDataStarts(image, i + 1);
  });
}

// ============================================================ checks

namespace {

// A copy of the list whose records point into the copy, for trying an edit
// (without the image's file or reader: an image is never copied).
std::unique_ptr<DiscImage> CopyOfList(const DiscImage* image) {
  auto copy = NewDiscImage();
  copy->path = image->path;
  copy->position = image->position;
  copy->discFlags = image->discFlags;
  memcpy(copy->description, image->description, sizeof copy->description);
  copy->trackCount = image->trackCount;
  copy->totalMsf = image->totalMsf;
  std::copy(std::begin(image->tracks), std::end(image->tracks), copy->tracks);
  copy->streamCount = image->streamCount;
  std::copy(std::begin(image->streams), std::end(image->streams), copy->streams);
  copy->audioCount = image->audioCount;
  std::copy(std::begin(image->audioFiles), std::end(image->audioFiles), copy->audioFiles);
  for (int i = 0; i < copy->trackCount; i++) {
    TrackRecord* t = &copy->tracks[i];
    if (const StreamRecord* s = TrackStream(image->tracks[i])) {
      t->stream = &copy->streams[s->index];
      copy->streams[s->index].track = t;
    } else if (const AudioFileRecord* a = TrackAudio(image->tracks[i])) {
      t->audio = &copy->audioFiles[a->index];
      copy->audioFiles[a->index].track = t;
    }
  }
  copy->currentStream = &copy->streams[0];
  copy->currentAudio = &copy->audioFiles[0];
  return copy;
}

}  // namespace

int SwapKeepsDataStarts(const DiscImage* image, int i) {
  if (!image || i < 1 || i >= image->trackCount) return 0;
  std::unique_ptr<DiscImage> trial = CopyOfList(image);
  if (!SwapWithPrevious(trial.get(), i)) return 0;
  for (int p = 0; p < trial->trackCount; p++) {
    int was = p == i - 1 ? i : p == i ? i - 1 : p;  // where the track at p stood before
    if (IsDataType(trial->tracks[p].type) && trial->tracks[p].start != image->tracks[was].start) return 0;
  }
  return 1;
}

int FindOverlappingTracks(const DiscImage* image, int* first, int* second) {
  for (int i = 0; image && i < image->trackCount; i++) {
    const TrackRecord& a = image->tracks[i];
    for (int j = i + 1; j < image->trackCount; j++) {
      const TrackRecord& b = image->tracks[j];
      if (a.length <= 0 || b.length <= 0) continue;
      int64_t aEnd = int64_t(a.start) + a.length, bEnd = int64_t(b.start) + b.length;
      if (a.start < bEnd && b.start < aEnd) {
        if (first) *first = i;
        if (second) *second = j;
        return 1;
      }
    }
  }
  return 0;
}
