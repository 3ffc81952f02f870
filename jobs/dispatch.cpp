#include "dispatch.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "path_utils.h"
#include "dat_catalogue.h"
#include "disc_formats.h"
#include "edit_tracks.h"
#include "export_chd.h"
#include "export_cue_bin.h"
#include "extract_tracks.h"
#include "pack_disc_image.h"
#include "pack_track_files.h"
#include "termination.h"
#include "verify_chd.h"
#include "verify_image.h"
#include "wrap_mp3.h"

namespace {

bool Is(const std::string& arg, const char* sw) {
  return strcasecmp(arg.c_str(), sw) == 0;
}

bool SwitchMode(const std::string& arg, RunMode* mode);

// --chd with its codec set: chdman's default, which every emulator reads,
// or zstd, which only newer ones do. false when `arg` is neither.
bool ChdCodecSwitch(const std::string& arg, bool* zstd) {
  if (Is(arg, "--chd=cdlz,cdzl,cdfl")) {
    *zstd = false;
    return true;
  }
  if (Is(arg, "--chd=cdzs,cdfl")) {
    *zstd = true;
    return true;
  }
  return false;
}

}  // namespace

bool IsSwitch(const std::string& arg) {
  RunMode mode;
  bool zstd;
  return SwitchMode(arg, &mode) || Is(arg, "--json") || Is(arg, "--parent") || ChdCodecSwitch(arg, &zstd);
}

std::string UnknownOption(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.size() < 2 || arg[0] != '-' || IsSwitch(arg)) continue;
    std::error_code ec;
    if (!std::filesystem::exists(arg, ec)) return arg;
  }
  return "";
}

std::string LongPathName(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

FileOutcome StartJob(JobKind kind, const std::string& path, const ConversionOptions& options, JobHost* host,
                     const DatCatalogue* dats) {
  switch (kind) {
    case JobKind::ExtractTracks:
      return ExtractTracks(host, options).Start(path);
    case JobKind::PackTrackFiles:
      return PackTrackFiles(host, options).Start(path);
    case JobKind::PackDiscImage:
      return PackDiscImage(host, options).Start(path);
    case JobKind::EditTracks:
      return EditTracks(host, options).Start(path);
    case JobKind::WrapMp3:
      return WrapMp3(host, options).Start(path);
    case JobKind::ExportCueBin:
      return ExportCueBin(host, options).Start(path);
    case JobKind::VerifyImage:
      return VerifyImage(host, options, dats).Start(path);
    case JobKind::ExportChd:
      return ExportChd(host, options).Start(path);
    case JobKind::VerifyChd:
      return VerifyChd(host, options, dats).Start(path);
  }
  return FileOutcome::Failed;
}

FileOutcome LoadDatFile(const std::string& path, DatCatalogue* dats, JobHost* host) {
  std::string error;
  if (dats->Load(path, &error)) return FileOutcome::Done;
  host->Tell(CatalogueMessage(MessageId::DatUnreadable, host->Japanese(), path.c_str(), error.c_str()));
  return FileOutcome::Failed;
}

namespace {

// The mode a switch sets; false when `arg` is no mode switch.
bool SwitchMode(const std::string& arg, RunMode* mode) {
  static const struct {
    const char* name;
    RunMode mode;
  } kSwitches[] = {{"-l", RunMode::Report}, {"-r", RunMode::WrapMp3},    {"-c", RunMode::CueBin},
                   {"-v", RunMode::Verify}, {"-e", RunMode::EditTracks}, {"--chd", RunMode::Chd}};
  for (const auto& s : kSwitches)
    if (Is(arg, s.name)) {
      *mode = s.mode;
      return true;
    }
  return false;
}

// One file to where its mode and extension send it. A mode that does not
// fit the file's extension leaves it to the plain conversion.
FileOutcome DispatchFile(const std::string& path, RunMode mode, const ConversionOptions& options,
                         DispatchTargets* targets) {
  const char* p = path.c_str();
  if (mode == RunMode::Report) return targets->ShowImageReport(path, options);
  if (mode == RunMode::WrapMp3 && HasExtension(p, ".mp3"))
    return targets->RunJob(JobKind::WrapMp3, path, options);
  if (mode == RunMode::Verify && HasExtension(p, ".vzi"))
    return targets->RunJob(JobKind::VerifyImage, path, options);
  if (mode == RunMode::Verify && HasExtension(p, ".dat")) return targets->LoadDat(path);
  if (mode == RunMode::Verify && HasExtension(p, ".chd"))
    return targets->RunJob(JobKind::VerifyChd, path, options);
  // -c and --chd read every disc image the program reads.
  const bool disc = HasExtension(p, ".vzi") || DiscFormatOf(path);
  if (mode == RunMode::CueBin && disc) return targets->RunJob(JobKind::ExportCueBin, path, options);
  if (mode == RunMode::Chd && disc) return targets->RunJob(JobKind::ExportChd, path, options);
  if (mode == RunMode::EditTracks && HasExtension(p, ".vzi"))
    return targets->RunJob(JobKind::EditTracks, path, options);
  if (HasExtension(p, ".vzi")) return targets->RunJob(JobKind::ExtractTracks, path, options);
  if (DiscFormatOf(path)) return targets->RunJob(JobKind::PackDiscImage, path, options);
  return targets->RunJob(JobKind::PackTrackFiles, path, options);
}

}  // namespace

int DispatchArguments(const std::vector<std::string>& args, const ConversionOptions& settings,
                      DispatchTargets* targets) {
  ConversionOptions options = settings;
  RunMode mode = RunMode::Convert;
  RunSummary summary;
  for (size_t i = 0; i < args.size(); i++) {
    if (SwitchMode(args[i], &mode)) {
      if (mode == RunMode::Chd) options.chdZstd = false;  // a plain --chd is the default set again
      continue;
    }
    if (Is(args[i], "--parent") && i + 1 < args.size()) {  // the parent CHD of the CHD files after it
      options.chdParent = LongPathName(args[++i]);
      continue;
    }
    if (ChdCodecSwitch(args[i], &options.chdZstd)) {
      mode = RunMode::Chd;
      continue;
    }
    if (Is(args[i], "--json")) {  // not a mode: the reports after it, whichever
      options.json = true;
      continue;
    }
    std::string path = LongPathName(args[i]);
    FileOutcome outcome = DispatchFile(path, mode, options, targets);
    // A termination signal ends the run after the job it stopped.
    if (outcome != FileOutcome::Done && TerminationRequested()) outcome = FileOutcome::RunEnded;
    if (outcome == FileOutcome::Done)
      summary.done++;
    else if (outcome == FileOutcome::Skipped)
      summary.skipped++;
    else
      summary.failed.push_back(path);
    if (outcome == FileOutcome::RunEnded) {
      std::vector<std::string> left;
      for (size_t j = i + 1; j < args.size(); j++)
        if (!IsSwitch(args[j])) left.push_back(LongPathName(args[j]));
      if (!left.empty()) targets->ReportSkipped(left);
      summary.skipped += int(left.size());
      break;
    }
  }
  if (summary.Files() > 1) targets->ReportSummary(summary);
  return summary.failed.empty() ? 0 : 1;
}

std::vector<std::string> OutputLines(const std::vector<std::string>& paths, bool japanese) {
  auto text = [japanese](MessageId id) {
    const CatalogueEntry& e = CatalogueEntryOf(id);
    return japanese ? e.japanese : e.english;
  };
  std::vector<std::string> lines;
  if (paths.size() <= 3) {
    for (const std::string& p : paths) lines.push_back(FormatText(text(MessageId::OutputWritten), p.c_str()));
    return lines;
  }
  struct Folder {
    std::string name, first;  // the folder and its first file
    int count;
  };
  std::vector<Folder> folders;  // in the order they were written to
  for (const std::string& p : paths) {
    std::string folder = FolderOf(p.c_str());
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    auto it = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.name == folder; });
    if (it == folders.end())
      folders.push_back({folder, p, 1});
    else
      it->count++;
  }
  for (const Folder& f : folders)
    lines.push_back(f.count == 1 ? FormatText(text(MessageId::OutputWritten), f.first.c_str())
                                 : FormatText(text(MessageId::OutputsInFolder), f.count, f.name.c_str()));
  return lines;
}

std::string SummaryText(const RunSummary& s, bool japanese) {
  std::string text =
      CatalogueText(MessageId::RunSummary, japanese, s.Files(), s.done, s.skipped, s.failed.size());
  for (const std::string& f : s.failed) text += "\n  " + f;
  return text;
}
