// MP3 wrapping: an MP3 file, unchanged, inside a RIFF WAVE file of the MPEG
// Layer-3 wave format, so that it can lie beside an image as an audio track.
#include <cerrno>
#include <cstdio>
#include <vector>

#include "byte_io.h"
#include "mp3_wrap_header.h"
#include "output_file.h"
#include "path_utils.h"
#include "job.h"
#include "track_probes.h"


bool Job::WrapMp3(const std::string& source, const std::string& target, OutputFile* out) {
  Mp3Info info;
  if (!ProbeMp3File(source.c_str(), &info)) {
    ShowCannotOpenMp3(source);
    return false;
  }
  if (!out->Create(target)) {
    CloseMp3Probe(&info);
    ShowCannotCreate(target);
    return false;
  }
  ShowLeftover(*out);
  std::array<uint8_t, kMp3WavHeaderBytes> header = BuildMp3WavHeader(info);
  bool ok = fwrite(header.data(), 1, header.size(), out->file()) == header.size();

  // The block counter counts the 1/75-second sectors the MP3 lasts.
  uint64_t perSector5 = uint64_t(info.bitrate) * 5;
  int64_t sectors = int64_t((uint64_t(info.fileSize) * 3 + perSector5 - 1) / perSector5);
  int64_t bytesPerSector = sectors > 0 ? int64_t(info.fileSize) / sectors : 1;
  if (bytesPerSector == 0) bytesPerSector = 1;
  int64_t done = 0;
  std::vector<uint8_t> piece(32768);
  size_t got;
  bool stopped = false;
  while (ok && (got = fread(piece.data(), 1, piece.size(), info.file)) > 0) {
    ok = fwrite(piece.data(), 1, got, out->file()) == got;
    done += int64_t(got);
    if (Options & kOptionVerbose) {
      AdvanceProgress(int64_t(got));
      ShowBlockCounter(done / bytesPerSector, sectors);
    }
    if (ok && PumpAndPoll()) stopped = true, ok = false;
  }
  bool readFailed = ok && ferror(info.file);
  CloseMp3Probe(&info);
  if (readFailed) {
    ShowCannotOpenMp3(source);
    ok = false;
  } else if (!ok && !stopped) {
    ShowWriteFailed(target);
  }
  if (!ok) out->Discard();
  return ok;
}

bool Job::WrapMp3File(const std::string& mp3Path) {
  Mp3Info info;
  if (!ProbeMp3File(mp3Path.c_str(), &info)) {
    ShowCannotOpenMp3(mp3Path);
    if (Options & kOptionVerbose) EndRun();
    return false;
  }
  const int64_t size = info.fileSize;
  CloseMp3Probe(&info);
  // An existing WAV is replaced only when the user agrees; declining keeps it.
  std::string target = ReplaceExtension(mp3Path.c_str(), ".wav");
  bool replace = PathExists(target.c_str());
  if (replace && AskOverwrite(target) != kIdOk) return true;
  if (Options & kOptionVerbose) {
    host_->HideTrackCounter();  // no track number here
    SetProgressPosition(0);
    SetProgressMaximum(size);
    ShowProgressWindow();
    ShowFileName(mp3Path);
  }
  SetConverting(true);
  OutputFile out;
  bool ok = WrapMp3(mp3Path, target, &out);
  if (ok && !out.Commit(replace)) {
    ShowCommitFailed(out);
    ok = false;
  }
  SetConverting(false);
  HideProgressWindow();
  if (!ok) EndRun();  // as every failure of a wrap always has
  return ok;
}
