// The shared part of every job: its start, the messages of the catalogue in the user's language, and the
// output helpers.
#include "job.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_io.h"
#include "disc_layout.h"
#include "disc_image.h"
#include "output_file.h"
#include "path_utils.h"
#include "termination.h"
#include "text_encoding.h"
#include "track_table_check.h"
#include "track_list.h"

// Runs the work of a derived job between marking a job as running and ending its progress session,
// then settles the outcome and tells the host which outputs still exist. While Run works, Declined
// sets declined_ and Wrote fills written_; Start reads both only after Run has returned. Neither
// is ever reset, so a second Start on the same object would carry over the first file's state. The
// Show helpers pick a catalogue message and its arguments and pass it to the host, and the output
// helpers report through the same host and progress session.
Job::Job(JobHost* host, const ConversionOptions& options)
    : Options(options), IsJapanese(host->Japanese() ? 1 : 0), host_(host), progress_(host, options.verbose) {}

// A pending termination request short-circuits the test, so the host is not asked for a
// confirmation then.
bool Job::Stopped() {
  return TerminationRequested() || host_->StopConfirmed();
}

FileOutcome Job::Start(const std::string& path) {
  SetJobRunning(true);
  FileOutcome outcome = Run(path);
  SetJobRunning(false);
  // A declined file becomes Skipped even when Run returned RunEnded; only Done is left as it is.
  if (declined_ && outcome != FileOutcome::Done) outcome = FileOutcome::Skipped;
  progress_.End();
  // A failure later in the job may have taken files out again.
  std::vector<std::string> kept;
  for (const std::string& p : written_)
    if (PathExists(p.c_str())) kept.push_back(p);
  if (!kept.empty()) host_->ShowOutputs(kept);
  return outcome;
}

// ============================================================ messages

// The Japanese texts name (from, to); the English ones (to, from) and then
// the path the reason is about.
void Job::ShowRenameFailed(int errorCode, const std::string& fromPath, const std::string& toPath) {
  MessageId id = errorCode == EEXIST   ? MessageId::RenameTargetExists
                 : errorCode == ENOENT ? MessageId::RenameSourceMissing
                 : errorCode == EXDEV  ? MessageId::RenameOtherDevice
                                       : MessageId::RenameOther;
  // The path the reason is about: the source when it is missing, the target for the other three
  // reasons.
  const std::string& third = id == MessageId::RenameSourceMissing ? fromPath : toPath;
  const CatalogueEntry& e = CatalogueEntryOf(id);
  std::string text = IsJapanese ? FormatCatalogueText(e.japanese, {fromPath, toPath})
                                : FormatCatalogueText(e.english, {toPath, fromPath, third});
  host_->Tell(BuildMessage(id, IsJapanese != 0, text));
}

// The default for error is errno as it stands at the call, so a caller relying on it must not make
// another library call after the failed write.
void Job::ShowWriteFailed(const std::string& path, int error) {
  if (error == 0)
    Tell(MessageId::WriteFailed, path);
  else
    Tell(MessageId::WriteFailedBecause, path, SystemErrorText(error, IsJapanese != 0));
}

// Tracks are indexed from 0 here and numbered from 1 in the message: index 0 is shown as track 1.
void Job::ShowOverlappingTracks(const DiscImage* image, int first, int second) {
  Tell(MessageId::OverlappingTracks, first + 1, FileNamePart(image->tracks[first].sourcePath.c_str()),
       second + 1, FileNamePart(image->tracks[second].sourcePath.c_str()));
}

void Job::ShowLeftover(const OutputFile& out) {
  if (!out.leftoverPath().empty()) Tell(MessageId::LeftoverTemporary, out.leftoverPath());
}

void Job::ShowCommitFailed(const OutputFile& out) {
  // Reads the errno the failed commit left behind, so this must be called before anything else can
  // change it.
  if (errno == EEXIST)
    Tell(MessageId::OutputAppeared, out.finalPath());
  else
    ShowWriteFailed(out.finalPath());
}

bool Job::TrackTableSound(const DiscImage* image, const std::string& path) {
  TrackTableCheck check = CheckTrackTableOf(image, path, IsJapanese != 0);
  if (check.faults.empty()) return true;
  Tell(MessageId::TrackTableFaulty, OneLineEach(check.faults));
  return false;
}

bool Job::NotAnInput(const std::string& output, const std::vector<std::string>& inputs) {
  // The first match is told and ends the search; with no inputs the answer is true.
  for (const std::string& input : inputs)
    if (SameFile(output.c_str(), input.c_str())) {
      Tell(MessageId::InputIsOutput, output);
      return false;
    }
  return true;
}

void Job::ShowSheetRefusal(const std::string& sheet, int reason, int line, int track, int64_t count,
                           const std::string& name) {
  const std::string n = StoredTextToUtf8(name.data(), name.size());  // a Shift-JIS sheet's name
  const std::string file = FileNamePart(n.c_str());
  switch (reason) {
    case kSheetFileMissing:
      Tell(MessageId::SheetFileMissing, sheet, line, n);
      break;
    case kSheetFileOutside:
      Tell(MessageId::SheetFileOutside, sheet, line, n);
      break;
    case kSheetFileType:
      Tell(MessageId::SheetFileType, sheet, line, n);
      break;
    case kSheetAudioFormat:
      Tell(MessageId::SheetAudioFormat, sheet, line, n);
      break;
    case kSheetTrackNumber:
      Tell(MessageId::SheetTrackNumber, sheet, line, track);
      break;
    case kSheetTrackType:
      Tell(MessageId::SheetTrackType, sheet, line, n);
      break;
    case kSheetNoIndex1:
      Tell(MessageId::SheetNoIndex1, sheet, line, track);
      break;
    case kSheetPastEnd:
      Tell(MessageId::SheetPastEnd, sheet, line, track, file);
      break;
    case kSheetBackwards:
      Tell(MessageId::SheetBackwards, sheet, line, track);
      break;
    case kSheetPieces:
      Tell(MessageId::SheetPieces, sheet, line, track, count);
      break;
    case kSheetGapSound:
      Tell(MessageId::SheetGapSound, sheet, line, track, file, count);
      break;
    // Reasons without a case of their own end up here as syntax errors, so a new kSheet value
    // needs its own case above.
    default:
      Tell(MessageId::SheetSyntax, sheet, line, n);
      break;
  }
}

void Job::ShowLayoutNote(const std::string& sheet, int kind, int track, int64_t sectors) {
  // The index is 0-based, so track itself is the 1-based number of the track before: index 2
  // reports the gap of track 3 as kept with track 2. A kind that matches none of these lines tells
  // nothing.
  if (kind == kNoteGapKeptWithTrack) Tell(MessageId::GapKeptWithTrack, sheet, track + 1, sectors, track);
  if (kind == kNoteGapMadeAnew) Tell(MessageId::GapMadeAnew, sheet, track + 1, sectors);
  if (kind == kNoteGapDropped) Tell(MessageId::GapDropped, sheet, track + 1, sectors);
  if (kind == kNoteGapStartsTrack) Tell(MessageId::GapStartsTrack, sheet, track + 1, sectors, track + 1);
  if (kind == kNotePartSector) Tell(MessageId::PartSectorFilled, sheet, track + 1, sectors);
}

// ============================================================ output helpers

bool Job::SpaceFor(const std::string& folder, int64_t bytes, const std::string& path) {
  struct statvfs fs;
  if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return true;  // the writes will tell
  // f_bavail counts blocks an unprivileged user may take, in units of f_frsize. Both are widened
  // first, so the product is made in 64 bits.
  int64_t free = int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
  if (free >= bytes) return true;
  // A need of 1048577 bytes shows as 2 MiB while the free space is rounded down, so the need shown
  // is always the larger figure.
  Tell(MessageId::NotEnoughSpace, path, (bytes + (1 << 20) - 1) >> 20,
       free >> 20);  // in MiB, the need rounded up
  return false;
}

Job::CopyResult Job::AppendDirect(int in, int64_t offset, int64_t bytes, FILE* out, int64_t* copied,
                                  const std::function<void(int64_t)>& copiedSoFar) {
  *copied = 0;
  // The copy writes to the descriptor beneath the stream, so bytes still in the stream's buffer
  // must go out first or they would land after the copied ones.
  if (fflush(out) != 0) return CopyResult::WriteFailed;
  const int64_t group = int64_t(16) << 20;
  CopyResult result = CopyResult::Done;
  while (*copied < bytes) {
    // The loop never moves offset itself; CopyFileBytes gets its address to advance it. A request
    // for 40 MiB goes as groups of 16, 16 and 8 MiB.
    int64_t n = CopyFileBytes(in, &offset, fileno(out), bytes - *copied < group ? bytes - *copied : group);
    if (n < 0) {
      result = CopyResult::WriteFailed;
      break;
    }
    // The input ended early: the result stays Done, and only *copied being less than bytes tells
    // the caller.
    if (n == 0) break;
    *copied += n;
    progress_.Add(n);
    copiedSoFar(*copied);
    // Polled after the group is counted, so *copied is right on a stop; a stop confirmed after the
    // last group still returns Stopped.
    if (Stopped()) {
      result = CopyResult::Stopped;
      break;
    }
  }
  fseeko(out, 0, SEEK_END);  // the stream writes on after the copied bytes
  return result;
}
