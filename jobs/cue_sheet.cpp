// The CUE sheet of a disc (see cue_sheet.h).
#include "cue_sheet.h"

#include <algorithm>

#include "disc_image.h"
#include "disc_source.h"
#include "output_names.h"
#include "track_sectors.h"

// Walks the tracks once, using each file's running sector count as the next track's begin. With
// one BIN, a gap of 150 and a length of 1000 put the next track at 1150.
CueSheet CueSheetOf(DiscSource& disc, const std::string& base, bool singleBin) {
  const DiscImage& table = disc.Table();
  CueSheet sheet;
  for (int i = 0; i < table.trackCount; i++) {
    if (sheet.bins.empty() || !singleBin) {
      sheet.bins.push_back({CueBinFileName(base, singleBin ? 1 : table.trackCount, i + 1), {}, 0});
      sheet.text += CueFileLine(sheet.bins.back().name);
    }
    CueBinFile& bin = sheet.bins.back();
    CueBinFile::Part part{i, GapBefore(&table, i), bin.sectors, disc.Mode(i)};
    sheet.text += CueTrackLines(i + 1, CueTrackType(part.mode), part.begin, part.gap);
    // A negative length counts as zero, so begins cannot run backwards.
    bin.sectors += part.gap + std::max(table.tracks[i].length, 0);
    bin.tracks.push_back(part);
  }
  return sheet;
}
