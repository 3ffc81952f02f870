// Disc images of other tools read as discs (see layout_disc.h).
#include "layout_disc.h"

#include "cd_address.h"
#include "disc_formats.h"
#include "disc_layout.h"
#include "job.h"
#include "layout_losses.h"
#include "layout_sectors.h"
#include "new_image.h"
#include "path_utils.h"
#include "sheet_audio.h"

ReadResult ReadDiscLayout(const std::string& path, DiscLayout* layout, int flags) {
  const char* p = path.c_str();
  // Only the sheets take flags (the answer to the hidden-audio question);
  // the CUE sheet judges the gaps of its FLAC and MP3 files by decoding them.
  if (HasExtension(p, ".cue")) {
    SheetAudioReader audio;
    return ReadCueSheet(p, layout, flags, audio.Decoder());
  }
  if (HasExtension(p, ".toc")) return ReadTocSheet(p, layout, flags);
  const DiscFormat* format = DiscFormatOf(path);
  if (!format) format = DiscFormatOf(".nrg");  // the Nero reader takes what no other reader does
  return format->read(p, layout);
}

bool SheetRefused(Job& job, const std::string& path, DiscLayout* layout, ReadResult* read, bool intoImage) {
  const DiscLayout& L = *layout;
  if (L.refusalReason != kSheetHiddenAudio) {
    job.ShowSheetRefusal(path, L.refusalReason, L.refusalLine, L.refusalTrack, L.refusalCount, L.refusalName);
    return false;
  }
  const int answer = intoImage ? job.Tell(MessageId::HiddenAudio, path, L.refusalCount)
                               : job.Tell(MessageId::HiddenAudioNotWritten, path, L.refusalCount);
  if (answer != kIdOk) {
    job.Declined(MessageId::HiddenAudioDeclined, path);
    return false;
  }
  *layout = std::move(*std::make_unique<DiscLayout>());  // fresh, not on the stack: it is large
  *read = ReadDiscLayout(path, layout, kReadDropHiddenAudio | (intoImage ? 0 : kReadKeepGaps));
  return *read == ReadResult::Ok || layout->refusal != kRefusedSheet ||
         SheetRefused(job, path, layout, read, intoImage);
}

bool LayoutUsable(Job& job, const std::string& path, const DiscLayout& layout, ReadResult read,
                  int maxTracks) {
  if (read == ReadResult::UnsupportedVersion) {
    job.Tell(MessageId::UnknownDiscVersion, path, layout.refusalDetail);
    return false;
  }
  bool usable = read == ReadResult::Ok && layout.trackCount > 0;
  for (int i = 0; usable && i < layout.trackCount; i++)
    usable = layout.tracks[i].length >= 0 && layout.tracks[i].sectorSize >= 2048;
  if (!usable) {
    const DiscFormat* format = DiscFormatOf(path);
    job.Tell(format ? format->cannotOpen : MessageId::CannotOpenNrg, path);
    return false;
  }
  if (layout.trackCount > maxTracks) {
    job.Tell(MessageId::TooManyDiscTracks, path, layout.trackCount);
    return false;
  }
  for (int i = 0; i < layout.trackCount; i++) {
    // Sectors of 2048, 2336 or 2352 bytes, the last also when the file adds
    // sub-channel data (16 or 96 bytes) that is dropped.
    uint32_t size = layout.tracks[i].sectorSize;
    if (size != 2048 && size != 2336 && size != 2352 && size != 2368 && size != 2448) {
      job.Tell(MessageId::UnsupportedSectorSize, path, i + 1, int(size));
      return false;
    }
  }
  // A track without sectors (an empty BIN file, a WAV shorter than a
  // sector) cannot be stored or written: no sheet or CHD holds one.
  for (int i = 0; i < layout.trackCount; i++) {
    if (layout.tracks[i].length > 0) continue;
    job.Tell(MessageId::EmptyTrack, path, i + 1);
    return false;
  }
  return true;
}

void LayoutTrackTable(const DiscLayout& layout, DiscImage* image) {
  image->trackCount = layout.trackCount;
  for (int i = 0; i < layout.trackCount; i++) {
    const LayoutTrack& L = layout.tracks[i];
    TrackRecord& t = image->tracks[i];
    t.number = i;
    t.start = L.start;
    t.length = L.length;
    t.postGap = 0;
    t.blockSize = int(L.sectorSize);
    t.sourcePath = L.filePath;  // names the track in a message
    if (i > 0)
      image->tracks[i - 1].postGap = t.start - (image->tracks[i - 1].start + image->tracks[i - 1].length);
    if (L.kind == kLayoutAudio) {
      image->discFlags |= kDiscHasAudio;
      t.type = kTrackAudio;
      AudioFileRecord& a = image->audioFiles[image->audioCount];
      a.index = image->audioCount++;
      a.track = &t;
      a.sourceBytes = uint32_t(int64_t(t.length) * L.sectorSize);
      t.audio = &a;
    } else {
      t.type = L.sectorSize == 2048 ? kTrackData : kTrackRaw;
      image->discFlags |= uint32_t(t.type);
      AddStream(image, i, vzi::kMethodNone, vzi::kFirstDataOffset);
      image->streams[image->streamCount - 1].sectorMode = L.kind == kLayoutMode1 ? 1 : 2;
    }
  }
  image->currentStream = &image->streams[0];
  if (image->trackCount > 0) {
    const TrackRecord& last = image->tracks[image->trackCount - 1];
    image->totalMsf = MsfFromBlock(uint32_t(last.start) + uint32_t(last.length));
  }
}

std::unique_ptr<LayoutSectors> OpenLayoutDisc(Job& job, const std::string& path) {
  auto layout = std::make_unique<DiscLayout>();
  // A sheet's pregap that holds sound stays the track's pregap: these
  // outputs hold one.
  ReadResult read = ReadDiscLayout(path, layout.get(), kReadKeepGaps);
  if (read != ReadResult::Ok && layout->refusal == kRefusedSheet &&
      !SheetRefused(job, path, layout.get(), &read, false))
    return nullptr;
  // The track table is an image's, so it holds as many tracks as one.
  if (!LayoutUsable(job, path, *layout, read, vzi::kMaxTracks)) return nullptr;
  ReportLayoutLosses(job, *layout, false);
  std::unique_ptr<DiscImage> table = NewDiscImage();
  LayoutTrackTable(*layout, table.get());
  table->path = path;
  if (!CheckTrackAddresses(job, table.get())) return nullptr;
  return std::make_unique<LayoutSectors>(*layout, std::move(table));
}
