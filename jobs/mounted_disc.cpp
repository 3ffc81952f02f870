// The files of a mounted disc (see mounted_disc.h): the sheet is text made
// once; a BIN is made sector by sector from its tracks as -c makes it (the
// gap first, then the track's sectors from the disc source); a track file
// is the track's sectors cut as extraction cuts them.
#include "mounted_disc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "conversion_options.h"
#include "disc_image.h"
#include "message_catalogue.h"
#include "output_names.h"
#include "path_utils.h"
#include "track_sectors.h"

namespace {

constexpr int64_t kSector = kCdSectorBytes;

MountedFile NewFile(MountedFile::Kind kind, std::string name, int64_t size = 0) {
  MountedFile f;
  f.kind = kind;
  f.name = std::move(name);
  f.size = size;
  return f;
}

}  // namespace

MountedDisc::MountedDisc(std::unique_ptr<DiscSource> disc, const ConversionOptions& options, bool japanese)
    : disc_(std::move(disc)), path_(disc_->Table().path), japanese_(japanese) {
  struct stat st;
  if (stat(path_.c_str(), &st) == 0) time_ = st.st_mtim;
  Build(options);
}

MountedDisc::~MountedDisc() = default;

// The files, their sizes and the sheet, from the track table and the
// tracks' modes alone.
void MountedDisc::Build(const ConversionOptions& options) {
  const DiscImage& image = disc_->Table();
  const std::string base = BaseName(image.path.c_str());
  CueSheet sheet = CueSheetOf(*disc_, base, options.singleBin);
  sheet_ = std::move(sheet.text);
  for (CueBinFile& bin : sheet.bins) {
    MountedFile f = NewFile(MountedFile::Kind::Bin, bin.name, bin.sectors * kSector);
    f.tracks = std::move(bin.tracks);
    files_.push_back(std::move(f));
  }
  files_.push_back(NewFile(MountedFile::Kind::Sheet, base + ".cue", int64_t(sheet_.size())));
  for (int k = 0; k < image.streamCount; k++) {
    const TrackRecord& t = *image.streams[k].track;
    const int mode = disc_->Mode(t.number);
    MountedFile f =
        NewFile(MountedFile::Kind::Track, ExtractedTrackFileName(&image, t.number, mode, options));
    f.track = t.number;
    f.outputSize = ExtractedBlockSize(t.type, mode, options);
    f.userData = t.type == kTrackData;
    f.offset = f.userData ? 0 : ExtractedBlockOffset(t.type, f.outputSize, mode);
    f.size = int64_t(std::max(t.length, 0)) * f.outputSize;
    files_.push_back(std::move(f));
  }
}

// ============================================================ reading

int64_t MountedDisc::Read(size_t index, int64_t offset, size_t size, uint8_t* out, MessageRequest* fault) {
  const MountedFile& f = files_[index];
  if (offset < 0 || offset >= f.size) return 0;
  size = size_t(std::min<int64_t>(int64_t(size), f.size - offset));
  if (f.kind == MountedFile::Kind::Sheet) {
    memcpy(out, sheet_.data() + offset, size);
    return int64_t(size);
  }
  const int64_t unit = f.kind == MountedFile::Kind::Bin ? kSector : f.outputSize;
  const int64_t first = offset / unit, last = (offset + int64_t(size) - 1) / unit;
  const int64_t count = last - first + 1;
  // Buffers of each serving thread, kept: a fresh large one per read would
  // be mapped and faulted in anew every time.
  thread_local std::vector<uint8_t> units, stored;
  units.resize(size_t(count) * size_t(unit));
  bool ok;
  if (f.kind == MountedFile::Kind::Bin) {
    ok = BinSectors(f, first, count, units.data(), fault);
  } else {
    const int from = f.userData ? 2048 : int(kSector);
    stored.resize(size_t(count) * size_t(from));
    ReadFault why;
    ok = f.userData ? disc_->ReadUserData(f.track, first, count, stored.data(), &why)
                    : disc_->Read(f.track, first, count, stored.data(), &why);
    if (!ok)
      Fault(f.track, why, fault);
    else
      for (int64_t b = 0; b < count; b++)
        memcpy(units.data() + b * unit, stored.data() + b * from + f.offset, size_t(unit));
  }
  if (!ok) return -1;
  memcpy(out, units.data() + (offset - first * unit), size);
  return int64_t(size);
}

// Sectors [first, first + count) of a BIN, track by track.
bool MountedDisc::BinSectors(const MountedFile& f, int64_t first, int64_t count, uint8_t* out,
                             MessageRequest* fault) {
  const DiscImage& image = disc_->Table();
  for (const CueBinFile::Part& part : f.tracks) {
    const int64_t end = part.begin + part.gap + std::max(image.tracks[part.track].length, 0);
    if (count == 0) break;
    if (first >= end) continue;
    const int64_t n = std::min(count, end - first);
    if (!TrackPart(part, first - part.begin, n, out, fault)) return false;
    first += n;
    count -= n;
    out += n * kSector;
  }
  return true;
}

// Sectors of one track's part of a BIN, counted from its gap's first: the
// gap as the producer makes it (the end the disc keeps read from it), then
// the track's sectors.
bool MountedDisc::TrackPart(const CueBinFile::Part& part, int64_t first, int64_t count, uint8_t* out,
                            MessageRequest* fault) {
  const TrackRecord& t = disc_->Table().tracks[part.track];
  const int64_t made = part.gap - std::min(disc_->StoredGap(part.track), part.gap);
  if (first < made) {
    const int64_t n = std::min(count, made - first);
    GapSectors(out, t, part.gap, first, n, part.mode);
    first += n, count -= n, out += n * kSector;
  }
  if (count == 0) return true;
  ReadFault why;
  if (disc_->Read(part.track, first - part.gap, count, out, &why)) return true;
  Fault(part.track, why, fault);
  return false;
}

// ============================================================ faults

void MountedDisc::Fault(int track, const ReadFault& why, MessageRequest* fault) {
  using W = ReadFault::Why;
  std::lock_guard<std::mutex> hold(toldLock_);
  *fault = {};
  const TrackRecord& t = disc_->Table().tracks[track];
  if (why.why == W::Changed) {
    if (told_.insert({-2, -2}).second)
      *fault = CatalogueMessage(MessageId::MountImageChanged, japanese_, path_.c_str());
  } else if (why.why == W::AudioMissing || why.why == W::AudioBad) {
    if (told_.insert({track, -1}).second)
      *fault = CatalogueMessage(why.why == W::AudioMissing ? MessageId::AudioMissing : MessageId::AudioNotPcm,
                                japanese_, path_.c_str(), track + 1, t.sourcePath.c_str());
  } else if (told_.size() < 100000 && told_.insert({track, why.block}).second) {
    if (why.reason != ChunkFault::None)
      *fault = CatalogueMessage(MessageId::MountBlockDamaged, japanese_, path_.c_str(), track + 1,
                                (long long)(t.start + why.block), ChunkFaultText(why.reason, japanese_));
    else
      *fault = CatalogueMessage(MessageId::MountSectorUnreadable, japanese_, path_.c_str(), track + 1,
                                (long long)(t.start + why.block));
  }
}
