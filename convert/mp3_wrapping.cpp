// MP3 wrapping: an MP3 file, unchanged, inside a RIFF WAVE file of the MPEG
// Layer-3 wave format, so that it can lie beside an image as an audio track.
#include <cstdio>
#include <vector>

#include "byte_io.h"
#include "mp3_wrap_header.h"
#include "path_utils.h"
#include "progress_window.h"
#include "track_probes.h"

#include <QLabel>

void TForm2::WrapMp3(const std::string& source, const std::string& target) {
  Mp3Info info;
  if (!ProbeMp3File(source.c_str(), &info)) {
    ShowCannotOpenMp3(source);
    return;
  }
  std::array<uint8_t, kMp3WavHeaderBytes> header = BuildMp3WavHeader(info);
  FILE* out = OpenBuffered(target.c_str(), "wb");
  if (!out) {
    CloseMp3Probe(&info);
    ShowCannotCreate(target);
    exit(1);
  }
  if (fwrite(header.data(), 1, header.size(), out) != header.size()) EndWithWriteFailure(target);

  // The block counter counts the 1/75-second sectors the MP3 lasts.
  uint64_t perSector5 = uint64_t(info.bitrate) * 5;
  int64_t sectors = int64_t((uint64_t(info.fileSize) * 3 + perSector5 - 1) / perSector5);
  int64_t bytesPerSector = sectors > 0 ? int64_t(info.fileSize) / sectors : 1;
  if (bytesPerSector == 0) bytesPerSector = 1;
  int64_t done = 0;
  std::vector<uint8_t> piece(32768);
  size_t got;
  while ((got = fread(piece.data(), 1, piece.size(), info.file)) > 0) {
    if (fwrite(piece.data(), 1, got, out) != got) EndWithWriteFailure(target);
    if (Options & CF_VERBOSE) {
      AdvanceProgress(int64_t(got));
      done += int64_t(got);
      ShowBlockCounter(done / bytesPerSector, sectors);
    }
    if (PumpAndPoll()) exit(1);  // the partial target stays
  }
  CloseMp3Probe(&info);
  if (CloseBuffered(out) != 0) EndWithWriteFailure(target);
}

void TForm2::WrapMp3File(const std::string& mp3Path) {
  if (Options & CF_VERBOSE) {
    Mp3Info info;
    if (!ProbeMp3File(mp3Path.c_str(), &info)) {
      ShowCannotOpenMp3(mp3Path);
      exit(1);
    }
    Label2->hide();  // no track number here
    ShowFileName(mp3Path);
    SetProgressPosition(0);
    SetProgressMaximum(info.fileSize);
    ShowProgressWindow();
    CloseMp3Probe(&info);
  }
  WrapMp3(mp3Path, ReplaceExtension(mp3Path.c_str(), ".wav"));
  HideProgressWindow();
}
