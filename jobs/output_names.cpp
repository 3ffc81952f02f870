// Names and cuts of the outputs of -c and extraction (see output_names.h).
#include "output_names.h"

#include "conversion_options.h"
#include "disc_image.h"
#include "message_catalogue.h"
#include "path_utils.h"

namespace {

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Msf(int64_t sectors) {
  return FormatText("%02d:%02d:%02d", int(sectors / 4500), int(sectors / 75 % 60), int(sectors % 75));
}

}  // namespace

std::string CueBinFileName(const std::string& base, int trackCount, int number) {
  if (trackCount == 1) return base + ".bin";
  return trackCount < 10 ? FormatText("%s (Track %d).bin", base.c_str(), number)
                         : FormatText("%s (Track %02d).bin", base.c_str(), number);
}

std::string CueFileLine(const std::string& binName) {
  return FormatText("FILE \"%s\" BINARY\r\n", binName.c_str());
}

std::string CueTrackLines(int number, const char* type, int64_t begin, int64_t gap) {
  std::string lines = FormatText("  TRACK %02d %s\r\n", number, type);
  if (gap > 0) lines += FormatText("    INDEX 00 %s\r\n", Msf(begin).c_str());
  lines += FormatText("    INDEX 01 %s\r\n", Msf(begin + gap).c_str());
  return lines;
}

// A mode-1 sector holds nothing beyond its user data that its EDC and ECC
// do not make again: its 2048 bytes are the track, the form every ISO
// reader takes.
int ExtractedBlockSize(int trackType, int sectorMode, const ConversionOptions& options) {
  return trackType == kTrackData || sectorMode == 1 ? 2048 : options.rawBlockSize;
}

std::string ExtractedTrackFileName(const DiscImage* image, int trackIndex, int sectorMode,
                                   const ConversionOptions& options) {
  const TrackRecord& t = image->tracks[trackIndex];
  std::string suffix;
  if (t.type == kTrackData || t.type == kTrackRaw)
    suffix = LowerAscii(options.SuffixFor(ExtractedBlockSize(t.type, sectorMode, options)));
  else
    suffix = t.type == kTrackAudio ? ".cda" : ".ukn";
  return FormatText("%s_%02d%s", BaseName(image->path.c_str()).c_str(), trackIndex + 1, suffix.c_str());
}

int ExtractedBlockOffset(int trackType, int outputSize, int sectorMode) {
  if (trackType == kTrackData || outputSize == 2352) return 0;
  return (outputSize == 2336 || sectorMode == 1) ? 16 : 24;
}
