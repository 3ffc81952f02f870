// The reports of what an image cannot keep of another tool's disc (see layout_losses.h).
#include "layout_losses.h"

#include "disc_layout.h"
#include "job.h"
#include "sheet_files.h"

namespace {

constexpr int kSystemAreaSectors = 16;

// A data track 1 whose first 16 sectors hold something (a boot header): an
// image never stores them. They may lie in more than one file.
bool SystemAreaUsed(const DiscLayout& layout) {
  const LayoutTrack& t = layout.tracks[0];
  if (t.kind == kLayoutAudio || t.length < kSystemAreaSectors) return false;
  int64_t left = kSystemAreaSectors;
  for (const LayoutPiece& q : TrackPieces(layout, 0)) {
    int64_t n = q.sectors < left ? q.sectors : left;
    if (n > 0 && !SectorsEmpty(q.filePath, int64_t(q.fileOffset), n, t)) return true;
    if ((left -= n) == 0) break;
  }
  return false;
}

}  // namespace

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
  if (intoImage && layout.trackCount > 0 && SystemAreaUsed(layout))
    job.Tell(MessageId::SystemAreaNotKept, layout.tracks[0].filePath);
}
