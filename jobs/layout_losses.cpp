// The reports of what an image cannot keep of another tool's disc (see layout_losses.h).
#include "layout_losses.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "disc_layout.h"
#include "job.h"
#include "sector_synthesis.h"
#include "sheet_files.h"

namespace {

constexpr int kSystemAreaSectors = 16;

// The first of `n` raw mode-1 sectors of a file from `byte` on that is not
// the system-area sector synthesis makes for block `first` + its place,
// plus one; 0 when all are. A file that cannot be read counts as differing.
int64_t Mode1SectorsDiffer(const std::string& path, int64_t byte, int64_t first, int64_t n, size_t size) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(path.c_str(), "rb"), fclose);
  if (!in || fseeko(in.get(), byte, SEEK_SET) != 0) return first + 1;
  std::vector<uint8_t> sector(size);
  for (int64_t k = 0; k < n; k++)
    if (fread(sector.data(), 1, size, in.get()) != size ||
        !IsSynthesizedSystemSector(sector.data(), int(first + k)))
      return first + k + 1;
  return 0;
}

}  // namespace

// A raw mode-1 track is judged sector by sector, whole, as its stored
// sectors are; other tracks by their user data. The sectors may lie in
// more than one file.
int64_t SystemAreaDiffers(const DiscLayout& layout) {
  if (layout.trackCount == 0) return 0;
  const LayoutTrack& t = layout.tracks[0];
  if (t.kind == kLayoutAudio || t.length < kSystemAreaSectors) return 0;
  const bool wholeSectors = t.kind == kLayoutMode1 && t.sectorSize >= 2352;
  int64_t done = 0;
  for (const LayoutPiece& q : TrackPieces(layout, 0)) {
    int64_t n = std::min<int64_t>(q.sectors, kSystemAreaSectors - done);
    if (n <= 0) continue;
    if (wholeSectors) {
      if (int64_t differs = Mode1SectorsDiffer(q.filePath, int64_t(q.fileOffset), done, n, t.sectorSize))
        return differs;
    } else if (!SectorsEmpty(q.filePath, int64_t(q.fileOffset), n, t)) {
      return done + 1;
    }
    if ((done += n) == kSystemAreaSectors) break;
  }
  return 0;
}

void ReportLayoutLosses(Job& job, const DiscLayout& layout, bool intoImage) {
  const std::string& path = layout.imagePath;
  for (const LayoutNote& n : layout.notes) {
    if (n.kind == kNoteHiddenAudio) continue;
    if (n.kind == kNoteSheetExtra) {  // one line a kind
      job.Tell(intoImage ? MessageId::SheetExtraNotKept : MessageId::SheetExtraNotWritten, path,
               SheetExtraName(int(n.sectors)));
      continue;
    }
    if (n.kind == kNoteGapMadeAnew && !intoImage)
      job.Tell(MessageId::GapWrittenEmpty, path, n.track + 1, n.sectors);
    else
      job.ShowLayoutNote(path, n.kind, n.track, n.sectors);
  }
  for (int i = 0; i < layout.trackCount; i++) {  // a data track's sub-channel, once for the disc
    const LayoutTrack& t = layout.tracks[i];
    if (t.kind == kLayoutAudio || t.sectorSize <= 2352) continue;
    job.Tell(intoImage ? MessageId::SubChannelNotKept : MessageId::SubChannelNotWritten, path, i + 1,
             int(t.sectorSize - 2352));
    break;
  }
  for (int i = 0; i < layout.trackCount; i++) {
    if (layout.tracks[i].kind != kLayoutAudio || layout.tracks[i].sectorSize != 2448) continue;
    if (intoImage)
      job.Tell(MessageId::GraphicsNotKept, path, i + 1);
    else
      job.Tell(MessageId::GraphicsNotWritten, path, i + 1);
  }
  if (!intoImage) return;
  if (int64_t differs = SystemAreaDiffers(layout)) {
    if (layout.tracks[0].sectorSize >= 2352)
      job.Tell(MessageId::SystemAreaNotRebuilt, layout.tracks[0].filePath, differs - 1);
    else
      job.Tell(MessageId::SystemAreaNotKept, layout.tracks[0].filePath);
  }
}
