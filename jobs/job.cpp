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
#include "text_encoding.h"
#include "track_table_check.h"
#include "track_list.h"

Job::Job(JobHost* host, uint32_t options, ConversionSettings* settings)
    : Options(options),
      Settings(settings),
      IsJapanese(host->Japanese() ? 1 : 0),
      host_(host),
      progress_(host, (options & kOptionVerbose) != 0) {}

FileOutcome Job::Start(const std::string& path) {
  SetJobRunning(true);
  FileOutcome outcome = Run(path);
  SetJobRunning(false);
  progress_.End();
  // A failure later in the job may have taken files out again.
  std::vector<std::string> kept;
  for (const std::string& p : written_)
    if (PathExists(p.c_str())) kept.push_back(p);
  if (!kept.empty()) host_->ShowOutputs(kept);
  return outcome;
}

// ============================================================ messages

int Job::Show(MessageId id, const std::string& japanese, const std::string& english) {
  MessageText = IsJapanese ? japanese : english;
  return host_->Tell(BuildMessage(id, IsJapanese != 0, MessageText));
}

#define VZI_TEXT(id, ...)                                                     \
  Show(id, FormatText(CatalogueEntryOf(id).japanese, __VA_ARGS__),            \
       FormatText(CatalogueEntryOf(id).english, __VA_ARGS__))

void Job::ShowCannotOpen(const std::string& p) { VZI_TEXT(MessageId::CannotOpen, p.c_str()); }
void Job::ShowCannotCreate(const std::string& p) { VZI_TEXT(MessageId::CannotCreate, p.c_str()); }
void Job::ShowWriteFailed(const std::string& p) { VZI_TEXT(MessageId::WriteFailed, p.c_str()); }
void Job::ShowCannotOpenMp3(const std::string& p) { VZI_TEXT(MessageId::CannotOpenMp3, p.c_str()); }
void Job::ShowCannotOpenImage(const std::string& p) { VZI_TEXT(MessageId::CannotOpenImage, p.c_str()); }
void Job::ShowCannotCreateTemp(const std::string& p) { VZI_TEXT(MessageId::CannotCreateTemp, p.c_str()); }
void Job::ShowUnknownDiscVersion(const std::string& p, const std::string& v) {
  VZI_TEXT(MessageId::UnknownDiscVersion, p.c_str(), v.c_str());
}
void Job::ShowTooManyDiscTracks(const std::string& p, int n) { VZI_TEXT(MessageId::TooManyDiscTracks, p.c_str(), n); }
void Job::ShowUnsupportedSectorSize(const std::string& p, int t, int size) {
  VZI_TEXT(MessageId::UnsupportedSectorSize, p.c_str(), t, size);
}
void Job::ShowNoDataTrack(const std::string& p) { VZI_TEXT(MessageId::NoDataTrack, p.c_str()); }
void Job::ShowCannotAddIso(const std::string& p) { VZI_TEXT(MessageId::CannotAddIso, p.c_str()); }
void Job::ShowCannotAddWav(const std::string& p) { VZI_TEXT(MessageId::CannotAddWav, p.c_str()); }
void Job::ShowCannotAddMp3(const std::string& p) { VZI_TEXT(MessageId::CannotAddMp3, p.c_str()); }
int Job::AskOverwrite(const std::string& p) { return VZI_TEXT(MessageId::Overwrite, p.c_str()); }

int Job::AskRawTrack(const std::string& imagePath, int trackNumber, int blockSize) {
  return VZI_TEXT(MessageId::RawTrack, imagePath.c_str(), trackNumber, blockSize);
}

int Job::ShowTrackMessage(MessageId id, const std::string& imagePath, int trackNumber) {
  return VZI_TEXT(id, imagePath.c_str(), trackNumber);
}
void Job::ShowUnknownTrack(const std::string& p, int t) { ShowTrackMessage(MessageId::UnknownTrack, p, t); }
void Job::ShowAudioTrack(const std::string& p, int t) { ShowTrackMessage(MessageId::AudioTrack, p, t); }
void Job::ShowUnknownCompression(const std::string& p, int t) {
  ShowTrackMessage(MessageId::UnknownCompression, p, t);
}
void Job::ShowTrackSeekFailed(const std::string& p, int t) { ShowTrackMessage(MessageId::TrackSeekFailed, p, t); }

// The Japanese texts name (from, to); the English ones (to, from) and then
// the path the reason is about.
void Job::ShowRenameFailed(int errorCode, const std::string& fromPath, const std::string& toPath) {
  MessageId id = errorCode == EEXIST ? MessageId::RenameTargetExists
                 : errorCode == ENOENT ? MessageId::RenameSourceMissing
                 : errorCode == EXDEV  ? MessageId::RenameOtherDevice
                                       : MessageId::RenameOther;
  const std::string& third = id == MessageId::RenameSourceMissing ? fromPath : toPath;
  const CatalogueEntry& e = CatalogueEntryOf(id);
  Show(id, FormatText(e.japanese, fromPath.c_str(), toPath.c_str()),
       FormatText(e.english, toPath.c_str(), fromPath.c_str(), third.c_str()));
}

void Job::ShowNoOverwriteMultipleData() { VZI_TEXT(MessageId::NoOverwriteMultipleData, ""); }
void Job::ShowNoOverwriteAudioCd() { VZI_TEXT(MessageId::NoOverwriteAudioCd, ""); }
void Job::ShowNoOverwriteCdExtra() { VZI_TEXT(MessageId::NoOverwriteCdExtra, ""); }
void Job::ShowNoOverwrite2336() { VZI_TEXT(MessageId::NoOverwrite2336, ""); }
void Job::ShowNoOverwriteOtherDrive() { VZI_TEXT(MessageId::NoOverwriteOtherDrive, ""); }
void Job::ShowNoOverwriteSystemArea() { VZI_TEXT(MessageId::NoOverwriteSystemArea, ""); }
void Job::ShowNoOverwritePadded() { VZI_TEXT(MessageId::NoOverwritePadded, ""); }
void Job::ShowNoOverwriteCompressed() { VZI_TEXT(MessageId::NoOverwriteCompressed, ""); }
void Job::ShowEmptyTrack(const std::string& p, int t) { ShowTrackMessage(MessageId::EmptyTrack, p, t); }
void Job::ShowRawTrackUncompressed(const std::string& p, int t) {
  ShowTrackMessage(MessageId::RawTrackUncompressed, p, t);
}

void Job::ShowTrackDataBad(const std::string& p, int t, int64_t block) {
  VZI_TEXT(MessageId::TrackDataBad, p.c_str(), t, static_cast<long long>(block));
}
void Job::ShowTrackShort(const std::string& p, int t, int64_t missing) {
  VZI_TEXT(MessageId::TrackShort, p.c_str(), t, static_cast<long long>(missing));
}
static std::string OneLineEach(const std::vector<std::string>& paths) {
  std::string lines;
  for (const std::string& p : paths) lines += (lines.empty() ? "" : "\n") + p;
  return lines;
}
void Job::ShowFilesSkipped(const std::vector<std::string>& paths) {
  VZI_TEXT(MessageId::FilesSkipped, OneLineEach(paths).c_str());
}
void Job::ShowTracksLeftOut(const std::vector<std::string>& paths) {
  VZI_TEXT(MessageId::TracksLeftOut, int(paths.size()), OneLineEach(paths).c_str());
}
void Job::ShowAudioNotPcm(const std::string& p, int t, const std::string& wav) {
  VZI_TEXT(MessageId::AudioNotPcm, p.c_str(), t, wav.c_str());
}
void Job::ShowAudioMissing(const std::string& p, int t, const std::string& wav) {
  VZI_TEXT(MessageId::AudioMissing, p.c_str(), t, wav.c_str());
}
void Job::ShowNotEnoughSpace(const std::string& p, int64_t needed, int64_t free) {
  VZI_TEXT(MessageId::NotEnoughSpace, p.c_str(), static_cast<long long>((needed + (1 << 20) - 1) >> 20),
           static_cast<long long>(free >> 20));
}

bool Job::SpaceFor(const std::string& folder, int64_t bytes, const std::string& path) {
  struct statvfs fs;
  if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return true;  // the writes will tell
  int64_t free = int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
  if (free >= bytes) return true;
  ShowNotEnoughSpace(path, bytes, free);
  return false;
}

void Job::ShowCannotFind(const std::string& p) { VZI_TEXT(MessageId::CannotFind, p.c_str()); }
void Job::ShowLeftover(const OutputFile& out) {
  if (!out.leftoverPath().empty()) VZI_TEXT(MessageId::LeftoverTemporary, out.leftoverPath().c_str());
}
void Job::ShowCommitFailed(const OutputFile& out) {
  if (errno == EEXIST)
    VZI_TEXT(MessageId::OutputAppeared, out.finalPath().c_str());
  else
    ShowWriteFailed(out.finalPath());
}
bool Job::TrackTableSound(const DiscImage* image, const std::string& path) {
  TrackTableCheck check = CheckTrackTableOf(image, path, IsJapanese != 0);
  if (check.faults.empty()) return true;
  VZI_TEXT(MessageId::TrackTableFaulty, OneLineEach(check.faults).c_str());
  return false;
}
bool Job::NotAnInput(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (SameFile(output.c_str(), input.c_str())) {
      VZI_TEXT(MessageId::InputIsOutput, output.c_str());
      return false;
    }
  return true;
}
void Job::ShowUnquotableName(const std::string& p, const std::string& c) {
  VZI_TEXT(MessageId::UnquotableName, p.c_str(), c.c_str());
}
void Job::ShowPaddedTail(const std::string& p, int bytes) { VZI_TEXT(MessageId::PaddedTail, p.c_str(), bytes); }
void Job::ShowSystemAreaNotKept(const std::string& p) { VZI_TEXT(MessageId::SystemAreaNotKept, p.c_str()); }
void Job::ShowOverlappingTracks(const DiscImage* image, int first, int second) {
  VZI_TEXT(MessageId::OverlappingTracks, first + 1, FileNamePart(image->tracks[first].sourcePath.c_str()), second + 1,
           FileNamePart(image->tracks[second].sourcePath.c_str()));
}

void Job::ShowSheetRefusal(const std::string& sheet, int reason, int line, int track, int64_t count,
                           const std::string& name) {
  const char* s = sheet.c_str();
  const std::string shown = StoredTextToUtf8(name.data(), name.size());  // a Shift-JIS sheet's name
  const char* n = shown.c_str();
  long long c = count;
  switch (reason) {
    case kSheetFileMissing: VZI_TEXT(MessageId::SheetFileMissing, s, line, n); break;
    case kSheetFileType: VZI_TEXT(MessageId::SheetFileType, s, line, n); break;
    case kSheetAudioFormat: VZI_TEXT(MessageId::SheetAudioFormat, s, line, n); break;
    case kSheetTrackNumber: VZI_TEXT(MessageId::SheetTrackNumber, s, line, track); break;
    case kSheetTrackType: VZI_TEXT(MessageId::SheetTrackType, s, line, n); break;
    case kSheetNoIndex1: VZI_TEXT(MessageId::SheetNoIndex1, s, line, track); break;
    case kSheetPastEnd: VZI_TEXT(MessageId::SheetPastEnd, s, line, track, FileNamePart(n)); break;
    case kSheetBackwards: VZI_TEXT(MessageId::SheetBackwards, s, line, track); break;
    case kSheetPieces: VZI_TEXT(MessageId::SheetPieces, s, line, track, c); break;
    case kSheetGapSound: VZI_TEXT(MessageId::SheetGapSound, s, line, track, FileNamePart(n), c); break;
    default: VZI_TEXT(MessageId::SheetSyntax, s, line, n); break;
  }
}

int Job::AskDropHiddenAudio(const std::string& sheet, int64_t sectors) {
  return VZI_TEXT(MessageId::HiddenAudio, sheet.c_str(), (long long)sectors);
}

void Job::ShowLayoutNote(const std::string& sheet, int kind, int track, int64_t sectors) {
  const char* s = sheet.c_str();
  long long c = sectors;
  if (kind == kNoteGapKeptWithTrack) VZI_TEXT(MessageId::GapKeptWithTrack, s, track + 1, c, track);
  if (kind == kNoteGapMadeAnew) VZI_TEXT(MessageId::GapMadeAnew, s, track + 1, c);
  if (kind == kNoteGapDropped) VZI_TEXT(MessageId::GapDropped, s, track + 1, c);
}

void Job::ShowGraphicsNotKept(const std::string& sheet, int t) { VZI_TEXT(MessageId::GraphicsNotKept, sheet.c_str(), t); }

#undef VZI_TEXT

// An image the format's 32-bit sizes and offsets, or its 127-byte WAV
// names, cannot describe: refused before anything is written.
void Job::ShowCannotDescribe(const std::string& imagePath) {
  std::string ja = FormatText(
      "%s は VZI イメージにできません\n\nイメージが 4 GB を超えるか、WAV ファイル名が 127 バイトを超えています", imagePath.c_str());
  std::string en = FormatText(
      "%s can't be made into a VZI image\n\nthe image would exceed 4 GB, or a WAV file name exceeds 127 bytes",
      imagePath.c_str());
  MessageText = IsJapanese ? ja : en;
  host_->Tell(MessageRequest{IsJapanese ? "失敗" : "ERROR", MessageText, MsgIcon::Error, MsgButtons::Ok});
}

// ============================================================ output helpers

Job::CopyResult Job::AppendDirect(int in, int64_t offset, int64_t bytes, FILE* out, int64_t* copied,
                                  const std::function<void(int64_t)>& copiedSoFar) {
  *copied = 0;
  if (fflush(out) != 0) return CopyResult::WriteFailed;
  const int64_t group = int64_t(16) << 20;
  CopyResult result = CopyResult::Done;
  while (*copied < bytes) {
    int64_t n = CopyFileBytes(in, &offset, fileno(out), bytes - *copied < group ? bytes - *copied : group);
    if (n < 0) {
      result = CopyResult::WriteFailed;
      break;
    }
    if (n == 0) break;
    *copied += n;
    progress_.Add(n);
    copiedSoFar(*copied);
    if (Stopped()) {
      result = CopyResult::Stopped;
      break;
    }
  }
  fseeko(out, 0, SEEK_END);  // the stream writes on after the copied bytes
  return result;
}
