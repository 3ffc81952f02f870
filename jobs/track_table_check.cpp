// The track table check (see track_table_check.h).
#include "track_table_check.h"

#include <cstdint>

#include "disc_image.h"
#include "message_catalogue.h"
#include "path_utils.h"
#include "track_list.h"

namespace {

// No CD reaches past 100 minutes.
constexpr int64_t kLongestDisc = 100 * 60 * 75;
constexpr int kSystemAreaBlocks = 16;

}  // namespace

TrackTableCheck CheckTrackTableOf(const DiscImage* image, const std::string& shownPath, bool japanese) {
  TrackTableCheck check;
  auto fault = [&](MessageId id, auto... args) {
    check.faults.push_back(CatalogueText(id, japanese, shownPath, args...));
  };
  int first = 0, second = 0;
  if (FindOverlappingTracks(image, &first, &second)) fault(MessageId::TableOverlap, first + 1, second + 1);
  for (int i = 1; i < image->trackCount; i++)
    if (image->tracks[i].start < image->tracks[i - 1].start) fault(MessageId::TableOutOfOrder, i + 1);
  for (int i = 0; i < image->trackCount; i++) {
    const TrackRecord& t = image->tracks[i];
    const bool data = t.type == kTrackData || t.type == kTrackRaw;
    if (t.length == 0) {
      // No sheet or CHD can hold a track of no sector: -c would write an
      // empty BIN, --chd a track of no frame.
      const std::string& file = t.sourcePath.empty() ? shownPath : t.sourcePath;
      fault(MessageId::TableEmptyTrack, i + 1, FileNamePart(file.c_str()));
      if (data) check.tracksReadable = false;  // its stream has no block to start from
    } else if (t.length < 0 || t.postGap < 0 || t.start < 0 ||
               int64_t(t.start) + t.length + t.postGap > kLongestDisc) {
      fault(MessageId::TableImpossibleLength, i + 1);
      check.tracksReadable = false;
    } else if (i == 0 && data && t.length < kSystemAreaBlocks) {
      // Its system area is made whole, so every later track would move.
      fault(MessageId::TableNoSystemArea, i + 1, t.length);
      check.tracksReadable = false;
    }
  }
  return check;
}
