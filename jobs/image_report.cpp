#include "image_report.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "byte_io.h"

#include "cd_address.h"
#include "message_catalogue.h"
#include "path_utils.h"

namespace {

const char* TypeText(int type) {
  switch (type) {
    case kTrackUnknown: return "Unknown";
    case kTrackData: return "ISO (2048)";
    case kTrackRaw: return "RAW (2352)";
    case kTrackAudio: return "DA  (2352)";
    default: return "";
  }
}

// Audio tracks show their WAV file; data and raw tracks their coding. A track
// of unknown type has neither and shows nothing.
std::string InfoText(const TrackRecord& t) {
  if (t.type == kTrackAudio) return FileNamePart(t.sourcePath.c_str());
  const StreamRecord* s = TrackStream(t);
  if (!s) return "";
  switch (s->method) {
    case vzi::kMethodNone: return "Uncompress";
    case vzi::kMethodLz: return "Compress";
    case vzi::kMethodDeflate: return "High Compress";
    default: return "";
  }
}

}  // namespace

std::vector<std::string> ImageReportLines(const DiscImage& image) {
  static const char* kDashes = "  -----  ---------  ---------  --------  -----------  --------------------";
  std::vector<std::string> lines;
  lines.push_back(FormatText("Description: %s", image.description));
  lines.push_back(FormatText("Last Track:  %d", image.trackCount));
  lines.push_back(FormatText("Total MSF:   %.2d:%.2d:%.2d", int(MsfMinute(image.totalMsf)),
                             int(MsfSecond(image.totalMsf)), int(MsfFrame(image.totalMsf))));
  lines.push_back("");
  lines.push_back("  Track  Start LBN  Block Num  Post Gap  Type         Info");
  lines.push_back(kDashes);
  for (int i = 0; i < image.trackCount; i++) {
    const TrackRecord& t = image.tracks[i];
    lines.push_back(FormatText("     %.2d     %6d     %6d    %6d  %s   %s", t.number + 1, t.start, t.length, t.postGap,
                               TypeText(t.type), InfoText(t).c_str()));
  }
  lines.push_back(kDashes);
  return lines;
}

bool ReadImageReport(const std::string& path, bool japanese, std::vector<std::string>* lines,
                     MessageRequest* failure) {
  int fd = OpenRegularForReading(path.c_str());
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    if (fd >= 0) close(fd);
    *failure = CatalogueMessage(MessageId::ReportCannotOpen, japanese, path);
    return false;
  }
  auto image = NewDiscImage();
  image->path = path.c_str();
  bool parsed = ParseImage(file, image.get());
  fclose(file);
  if (!parsed) {
    *failure = CatalogueMessage(MessageId::NotVziFile, japanese, path);
    return false;
  }
  *lines = ImageReportLines(*image);
  return true;
}

std::vector<std::string> TrackListRow(const DiscImage& im, int row) {
  const TrackRecord& t = im.tracks[row];
  const char* type = t.type == kTrackData ? "ISO" : t.type == kTrackRaw ? "RAW" : t.type == kTrackAudio ? "DA" : " ";
  return {FileNamePart(t.sourcePath.c_str()), type, FormatText("%6d", t.start), FormatText("%6d", t.start + t.length)};
}
