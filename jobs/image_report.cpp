/*
 * Turns a parsed image's track table into text in three shapes: a fixed-width listing, a JSON
 * object for programs, and the cells of one row of a track list. The two Read functions take a
 * path, hand a .chd to the CHD report, and otherwise open and parse the image through one shared
 * helper before formatting it. That helper fills in both a message for the user and a short status
 * word on failure; the listing uses the first, the JSON carries the second. The formatters only
 * read the records they are given and keep no state between calls.
 */
#include "image_report.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "byte_io.h"

#include "cd_address.h"
#include "chd_report.h"
#include "json_text.h"
#include "message_catalogue.h"
#include "path_utils.h"

namespace {

// The sector types are padded to ten characters (hence the two spaces in "DA  (2352)") because the
// listing's row format sets no width for this column.
const char* TypeText(int type) {
  switch (type) {
    case kTrackUnknown:
      return "Unknown";
    case kTrackData:
      return "ISO (2048)";
    case kTrackRaw:
      return "RAW (2352)";
    case kTrackAudio:
      return "DA  (2352)";
    default:
      return "";
  }
}

// Audio tracks show their WAV file; data and raw tracks their coding. A track
// of unknown type has neither and shows nothing.
std::string InfoText(const TrackRecord& t) {
  if (t.type == kTrackAudio) return FileNamePart(t.sourcePath.c_str());
  const StreamRecord* s = TrackStream(t);
  if (!s) return "";
  switch (s->method) {
    case vzi::kMethodNone:
      return "Uncompress";
    case vzi::kMethodLz:
      return "Compress";
    case vzi::kMethodDeflate:
      return "High Compress";
    default:
      return "";
  }
}

// The type and coding as a program compares them, in plain words.
const char* TypeName(int type) {
  switch (type) {
    case kTrackData:
      return "data";
    case kTrackRaw:
      return "raw";
    case kTrackAudio:
      return "audio";
    // Takes in both kTrackUnknown and values outside the known types; TypeText gives the latter an
    // empty string instead.
    default:
      return "unknown";
  }
}

// Unlike InfoText, a method it does not know gives "unknown", so the empty string is left to mean
// that the track has no stream.
const char* CodingName(const TrackRecord& t) {
  const StreamRecord* s = TrackStream(t);
  if (!s) return "";
  switch (s->method) {
    case vzi::kMethodNone:
      return "none";
    case vzi::kMethodLz:
      return "compress";
    case vzi::kMethodDeflate:
      return "high-compress";
    default:
      return "unknown";
  }
}

// "file" appears only for audio and "coding" only for other tracks that have a stream, so a reader
// must treat both keys as optional.
JsonObject TrackJson(const TrackRecord& t) {
  JsonObject o;
  o.Add("number", t.number + 1).Add("type", TypeName(t.type)).Add("start", t.start).Add("sectors", t.length);
  o.Add("postGap", t.postGap);
  if (t.type == kTrackAudio)
    o.Add("file", FileNamePart(t.sourcePath.c_str()));
  else if (TrackStream(t))
    o.Add("coding", CodingName(t));
  return o;
}

}  // namespace

std::string ImageReportJson(const DiscImage& image, const std::string& path) {
  std::vector<JsonObject> tracks;
  for (int i = 0; i < image.trackCount; i++) tracks.push_back(TrackJson(image.tracks[i]));
  JsonObject o;
  o.Add("path", path)
      .Add("status", "ok")
      .Add("description", image.description)
      .Add("trackCount", image.trackCount);
  // The precision pads with zeros: minute 5, second 7, frame 3 gives "05:07:03".
  o.Add("totalMsf", FormatText("%.2d:%.2d:%.2d", int(MsfMinute(image.totalMsf)),
                               int(MsfSecond(image.totalMsf)), int(MsfFrame(image.totalMsf))));
  return o.Add("tracks", tracks).Text();
}

// Has no "tracks" key, so a reader must look at "status" first; a successful report has "ok"
// there.
std::string ImageFailureJson(const std::string& path, const char* status) {
  return JsonObject().Add("path", path).Add("status", status).Text();
}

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
    // The widths match the dashes: five spaces and two digits end at column 7, as do two spaces
    // and five dashes. Change this format, the heading and kDashes together.
    lines.push_back(FormatText("     %.2d     %6d     %6d    %6d  %s   %s", t.number + 1, t.start, t.length,
                               t.postGap, TypeText(t.type), InfoText(t).c_str()));
  }
  lines.push_back(kDashes);
  return lines;
}

namespace {

// The image at path, parsed; null when it cannot be read as one, with
// *failure the message to show and *status the word of its JSON object.
std::unique_ptr<DiscImage> ParseReportedImage(const std::string& path, bool japanese, MessageRequest* failure,
                                              const char** status) {
  int fd = OpenRegularForReading(path.c_str());
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    // Once fdopen succeeds the stream owns the descriptor and fclose releases it; only when fdopen
    // fails must it be closed here.
    if (fd >= 0) close(fd);
    *failure = CatalogueMessage(MessageId::ReportCannotOpen, japanese, path);
    *status = "cannot-open";
    return nullptr;
  }
  auto image = NewDiscImage();
  image->path = path.c_str();
  bool parsed = ParseImage(file, image.get());
  // Closed before the result is looked at, so both outcomes release the file.
  fclose(file);
  if (!parsed) {
    *failure = CatalogueMessage(MessageId::NotVziFile, japanese, path);
    *status = "not-an-image";
    return nullptr;
  }
  return image;
}

}  // namespace

bool ReadImageReport(const std::string& path, bool japanese, std::vector<std::string>* lines,
                     MessageRequest* failure) {
  // Decided by suffix alone, before the file is opened.
  if (HasExtension(path.c_str(), ".chd")) return ReadChdReport(path, japanese, lines, failure);
  const char* status = "";
  auto image = ParseReportedImage(path, japanese, failure, &status);
  // On this path *lines keeps what the caller had in it, and the reason is in *failure.
  if (!image) return false;
  *lines = ImageReportLines(*image);
  return true;
}

// For an image that cannot be read the result is still a JSON object, not an empty string;
// *failure is filled in as well.
std::string ReadImageReportJson(const std::string& path, bool japanese, MessageRequest* failure) {
  if (HasExtension(path.c_str(), ".chd")) return ReadChdReportJson(path, japanese, failure);
  const char* status = "";
  auto image = ParseReportedImage(path, japanese, failure, &status);
  return image ? ImageReportJson(*image, path) : ImageFailureJson(path, status);
}

// The row is a zero-based index that is not checked here: it must be below im.trackCount.
std::vector<std::string> TrackListRow(const DiscImage& im, int row) {
  const TrackRecord& t = im.tracks[row];
  const char* type = t.type == kTrackData    ? "ISO"
                     : t.type == kTrackRaw   ? "RAW"
                     : t.type == kTrackAudio ? "DA"
                                             : " ";
  // The data tracks of an existing image come from the image itself.
  const std::string& source = t.sourcePath.empty() && t.type != kTrackAudio ? im.path : t.sourcePath;
  // The last cell is the sector just past the track: start 150 and length 300 give 450.
  return {FileNamePart(source.c_str()), type, FormatText("%6d", t.start),
          FormatText("%6d", t.start + t.length)};
}
