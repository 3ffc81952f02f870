// MP3 wrapping (see wrap_mp3.h); the block counter counts the 1/75-second
// sectors the MP3 lasts.
#include "wrap_mp3.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "byte_io.h"
#include "mp3_wrap_header.h"
#include "output_file.h"
#include "path_utils.h"
#include "track_probes.h"

namespace {

// Copies the MP3's bytes behind the header. Result: false when a write
// failed or a stop was confirmed (*stopped).
bool CopyMp3Bytes(Job& job, const Mp3Info& info, FILE* out, bool* stopped) {
  uint64_t perSector5 = uint64_t(info.bitrate) * 5;
  int64_t sectors = int64_t((uint64_t(info.fileSize) * 3 + perSector5 - 1) / perSector5);
  int64_t bytesPerSector = sectors > 0 ? int64_t(info.fileSize) / sectors : 1;
  if (bytesPerSector == 0) bytesPerSector = 1;
  int64_t done = 0;
  std::vector<uint8_t> piece(32768);
  size_t got;
  while ((got = fread(piece.data(), 1, piece.size(), info.file)) > 0) {
    if (fwrite(piece.data(), 1, got, out) != got) return false;
    done += int64_t(got);
    job.Progress().Add(int64_t(got));
    job.Progress().ShowBlocks(done / bytesPerSector, sectors);
    if (job.Stopped()) return *stopped = true, false;
  }
  return true;
}

}  // namespace

bool WrapMp3Into(Job& job, const std::string& source, const std::string& target, OutputFile* out) {
  Mp3Info info;
  if (!ProbeMp3File(source.c_str(), &info)) {
    job.Tell(MessageId::CannotOpenMp3, source);
    return false;
  }
  if (!out->Create(target)) {
    CloseMp3Probe(&info);
    job.Tell(MessageId::CannotCreate, target);
    return false;
  }
  job.ShowLeftover(*out);
  std::array<uint8_t, kMp3WavHeaderBytes> header = BuildMp3WavHeader(info);
  bool stopped = false;
  bool ok = fwrite(header.data(), 1, header.size(), out->file()) == header.size() &&
            CopyMp3Bytes(job, info, out->file(), &stopped);
  bool readFailed = ok && ferror(info.file);
  CloseMp3Probe(&info);
  if (readFailed) {
    job.Tell(MessageId::CannotOpenMp3, source);
    ok = false;
  } else if (!ok && !stopped) {
    job.ShowWriteFailed(target);
  }
  if (!ok) out->Discard();
  return ok;
}

FileOutcome WrapMp3::Run(const std::string& mp3Path) {
  Mp3Info info;
  if (!ProbeMp3File(mp3Path.c_str(), &info)) {
    Tell(MessageId::CannotOpenMp3, mp3Path);
    return Verbose() ? FileOutcome::RunEnded : FileOutcome::Failed;
  }
  const int64_t size = info.fileSize;
  CloseMp3Probe(&info);
  // An existing WAV is replaced only when the user agrees; declining keeps it.
  std::string target = ReplaceExtension(mp3Path.c_str(), ".wav");
  bool replace = PathExists(target.c_str());
  if (replace && Tell(MessageId::Overwrite, target) != kIdOk) {
    Declined(MessageId::OverwriteDeclined, target);
    return FileOutcome::Skipped;
  }
  if (Verbose()) Host()->HideTrackCounter();  // no track number here
  Progress().Begin(size);
  Progress().ShowFile(mp3Path);
  OutputFile out;
  bool ok = WrapMp3Into(*this, mp3Path, target, &out);
  if (ok && !out.Commit(replace)) {
    ShowCommitFailed(out);
    ok = false;
  }
  if (ok) Wrote(target);
  // As every failure of a wrap always has, a failure ends the run.
  return ok ? FileOutcome::Done : FileOutcome::RunEnded;
}
