/*
 * Builds a DiscImage in memory from track types and lengths, then lets the image writer put its
 * header into a file. A running start block lays the tracks out; audio tracks get an audio file
 * record, others a stream.
 */
#include "report_images.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "cd_address.h"
#include "disc_image.h"

bool WriteReportImage(const std::string& path, const std::vector<ReportTrack>& tracks,
                      const char* description) {
  auto im = std::make_unique<DiscImage>();
  InitImage(im.get());
  snprintf(im->description, sizeof im->description, "%s", description);
  int start = 0;
  for (const ReportTrack& r : tracks) {
    int i = im->trackCount++;
    TrackRecord& t = im->tracks[i];
    t.type = r.type;
    t.start = start;
    t.length = r.length;
    t.postGap = r.type == kTrackAudio ? 1 : 150;
    t.sourcePath = r.source ? r.source : "";
    if (r.type == kTrackAudio) {
      AudioFileRecord& a = im->audioFiles[im->audioCount++];
      a.track = &t;
      t.audio = &a;
      im->discFlags |= kDiscHasAudio;
    } else {
      AddStream(im.get(), i, 0, 10102);
      im->discFlags |= r.type == kTrackData ? kDiscHasData : kDiscHasRaw;
    }
    // After a data track of 1000 blocks at 0, the next starts at 1000 + 150 = 1150.
    start += t.length + t.postGap;
  }
  if (!tracks.empty()) im->tracks[im->trackCount - 1].postGap = 0;
  const TrackRecord& last = im->tracks[im->trackCount - 1];
  im->totalMsf = MsfFromBlock(uint32_t(last.start + last.length));
  im->currentStream = &im->streams[0];
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = WriteImageHeader(im.get(), f);
  // Closed even when the header failed; a failed close also gives false.
  return fclose(f) == 0 && ok;
}
