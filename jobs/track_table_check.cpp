// The track table check (see track_table_check.h).
#include "track_table_check.h"

#include <cstdint>

#include "disc_image.h"
#include "message_catalogue.h"
#include "track_list.h"

namespace {

// `track` and the figures stay as they are in both languages, so a fault
// line reads the same to a script in either.
struct Text {
  const char* japanese;
  const char* english;
};
const Text kOverlap = {"%s: track %.2d と track %.2d の範囲が重なっています", "%s: track %.2d overlaps track %.2d"};
const Text kOutOfOrder = {"%s: track %.2d が前のトラックより前から始まります",
                          "%s: track %.2d starts before the track before it"};
const Text kImpossibleLength = {"%s: track %.2d: トラック表の位置、長さまたはギャップがありえない値です",
                                "%s: track %.2d: its place, length or gap in the track table is impossible"};
const Text kNoSystemArea = {"%s: track %.2d: 最初のデータトラックが %d ブロックしかありません (システム領域だけで 16 ブロック)",
                            "%s: track %.2d: the first data track holds %d blocks, fewer than its 16-block system area"};

// No CD reaches past 100 minutes.
constexpr int64_t kLongestDisc = 100 * 60 * 75;
constexpr int kSystemAreaBlocks = 16;

}  // namespace

TrackTableCheck CheckTrackTableOf(const DiscImage* image, const std::string& shownPath, bool japanese) {
  TrackTableCheck check;
  auto fault = [&](const Text& text, auto... args) {
    check.faults.push_back(FormatText(japanese ? text.japanese : text.english, shownPath.c_str(), args...));
  };
  int first = 0, second = 0;
  if (FindOverlappingTracks(image, &first, &second)) fault(kOverlap, first + 1, second + 1);
  for (int i = 1; i < image->trackCount; i++)
    if (image->tracks[i].start < image->tracks[i - 1].start) fault(kOutOfOrder, i + 1);
  for (int i = 0; i < image->trackCount; i++) {
    const TrackRecord& t = image->tracks[i];
    const bool data = t.type == kTrackData || t.type == kTrackRaw;
    if (t.length < 0 || (data && t.length == 0) || t.postGap < 0 || t.start < 0 ||
        int64_t(t.start) + t.length + t.postGap > kLongestDisc) {
      fault(kImpossibleLength, i + 1);
      check.tracksReadable = false;
    } else if (i == 0 && data && t.length < kSystemAreaBlocks) {
      // Its system area is made whole, so every later track would move.
      fault(kNoSystemArea, i + 1, t.length);
      check.tracksReadable = false;
    }
  }
  return check;
}
