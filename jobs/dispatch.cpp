#include "dispatch.h"

#include <strings.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "path_utils.h"
#include "byte_io.h"
#include "dat_catalogue.h"
#include "disc_formats.h"
#include "edit_tracks.h"
#include "export_chd.h"
#include "export_cue_bin.h"
#include "extract_tracks.h"
#include "batch_run.h"
#include "folder_images.h"
#include "pack_disc_image.h"
#include "playlists.h"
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
  return SwitchMode(arg, &mode) || Is(arg, "--json") || Is(arg, "--parent") || ChdCodecSwitch(arg, &zstd) ||
         Is(arg, "--force") || Is(arg, "--remove-source") || Is(arg, "--m3u") || Is(arg, "-j") ||
         JobCountOf(arg, nullptr) > 0;
}

int JobCountOf(const std::string& arg, const std::string* next) {
  if (arg.size() < 2 || arg[0] != '-' || (arg[1] != 'j' && arg[1] != 'J')) return 0;
  std::string number = arg.substr(2);
  if (number.empty()) {
    if (!next) return -1;
    number = *next;
  } else if (number.find_first_not_of("0123456789") != std::string::npos) {
    return 0;  // "-jx" is no -j (a file may be called so)
  }
  if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  int n = atoi(number.c_str());
  return n >= 1 && n <= 64 ? n : -1;
}

std::string BadJobCount(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
    int n = JobCountOf(args[i], next);
    if (n < 0) return next && args[i].size() == 2 ? args[i] + " " + *next : args[i];
    if (n > 0 && args[i].size() == 2) i++;  // its number
  }
  return "";
}

int DefaultWorkers(bool jobsUseEveryCore) {
  int cores = int(std::thread::hardware_concurrency());
  if (cores < 1) cores = 1;
  if (jobsUseEveryCore) cores /= 2;
  return cores < 1 ? 1 : cores > 64 ? 64 : cores;
}

std::string UnknownOption(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (Is(arg, "-j") && i + 1 < args.size()) {
      i++;  // its number; a wrong one is BadJobCount's
      continue;
    }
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

// One file of the run, as the command line routes it.
struct RunStep {
  enum class Target { Report, Job, Dat } target;
  JobKind kind;
  std::string path;
  ConversionOptions options;
  bool inFolder = false;  // found in a folder argument, not named
};

// Where a file's mode and extension send it. A mode that does not fit the
// file's extension leaves it to the plain conversion.
RunStep StepFor(const std::string& path, RunMode mode, const ConversionOptions& options) {
  const char* p = path.c_str();
  auto job = [&](JobKind kind) { return RunStep{RunStep::Target::Job, kind, path, options}; };
  if (mode == RunMode::Report) return {RunStep::Target::Report, JobKind::ExtractTracks, path, options};
  if (mode == RunMode::WrapMp3 && HasExtension(p, ".mp3")) return job(JobKind::WrapMp3);
  if (mode == RunMode::Verify && HasExtension(p, ".vzi")) return job(JobKind::VerifyImage);
  if (mode == RunMode::Verify && HasExtension(p, ".dat"))
    return {RunStep::Target::Dat, JobKind::VerifyImage, path, options};
  if (mode == RunMode::Verify && HasExtension(p, ".chd")) return job(JobKind::VerifyChd);
  // -c and --chd read every disc image the program reads.
  const bool disc = HasExtension(p, ".vzi") || DiscFormatOf(path);
  if (mode == RunMode::CueBin && disc) return job(JobKind::ExportCueBin);
  if (mode == RunMode::Chd && disc) return job(JobKind::ExportChd);
  if (mode == RunMode::EditTracks && HasExtension(p, ".vzi")) return job(JobKind::EditTracks);
  if (HasExtension(p, ".vzi")) return job(JobKind::ExtractTracks);
  if (DiscFormatOf(path)) return job(JobKind::PackDiscImage);
  return job(JobKind::PackTrackFiles);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Jobs that may run beside others: each writes only outputs of its own
// name. The track editor is a window; packing track files gathers the
// audio files of its folder, which the packing of a neighbour may gather
// and place too.
bool RunsBesideOthers(const RunStep& step) {
  return step.target == RunStep::Target::Job && step.kind != JobKind::EditTracks &&
         step.kind != JobKind::PackTrackFiles;
}

// What a job reads, in bytes: its file and, for a disc image, the files it names.
int64_t WeightOf(const RunStep& step) {
  struct stat st;
  int64_t bytes = stat(step.path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
  if (DiscFormatOf(step.path))
    for (const std::string& f : FilesNamedBy(step.path))
      if (f != step.path && stat(f.c_str(), &st) == 0) bytes += int64_t(st.st_size);
  return bytes;
}

// The one file a disc became, which a playlist names: "" for jobs whose
// outputs no emulator loads as a disc.
std::string DiscOutputOf(const RunStep& step) {
  if (step.target != RunStep::Target::Job) return "";
  const std::string base = BaseName(step.path.c_str());
  if (step.kind == JobKind::ExportChd) return step.options.TrackOutputFolder(step.path) + "/" + base + ".chd";
  if (step.kind == JobKind::ExportCueBin)
    return step.options.TrackOutputFolder(step.path) + "/" + base + ".cue";
  if (step.kind == JobKind::PackDiscImage)
    return step.options.ImageOutputFolder(step.path) + "/" + base + ".vzi";
  return "";
}

// The playlists of the discs the run made or found complete.
void WritePlaylists(const std::vector<RunStep>& steps,
                    const std::vector<std::optional<FileOutcome>>& outcomes, DispatchTargets* targets,
                    bool japanese) {
  std::vector<std::string> discs;
  for (size_t s = 0; s < steps.size(); s++) {
    if (!outcomes[s] || (*outcomes[s] != FileOutcome::Done && *outcomes[s] != FileOutcome::Skipped)) continue;
    const std::string out = DiscOutputOf(steps[s]);
    if (!out.empty() && PathExists(out.c_str())) discs.push_back(out);
  }
  std::vector<std::string> written;
  for (const Playlist& p : PlaylistsOf(discs)) {
    if (WritePlaylist(p))
      written.push_back(p.path);
    else
      targets->Tell(CatalogueMessage(errno == EEXIST ? MessageId::PlaylistNotOurs : MessageId::WriteFailed,
                                     japanese, p.path));
  }
  if (!written.empty()) targets->ReportOutputs(written);
}

// A file a folder holds that another disc of the run becomes (game.cue
// that -c wrote beside game.vzi) is that disc's output, not a disc of its
// own: a run over the folder again finds it complete instead.
void DropOutputsOfOthers(std::vector<RunStep>* steps) {
  std::set<std::string> outputs;
  for (const RunStep& s : *steps) {
    const std::string out = DiscOutputOf(s);
    if (!out.empty() && out != s.path) outputs.insert(LongPathName(out));
  }
  std::erase_if(*steps, [&outputs](const RunStep& s) { return s.inFolder && outputs.count(s.path) > 0; });
}

bool UsesEveryCore(const RunStep& step) {
  if (step.target != RunStep::Target::Job) return false;
  if (step.kind == JobKind::ExportChd) return true;
  return (step.kind == JobKind::PackDiscImage || step.kind == JobKind::PackTrackFiles) &&
         step.options.compression.method != 0;
}

}  // namespace

int DispatchArguments(const std::vector<std::string>& args, const ConversionOptions& settings,
                      DispatchTargets* targets) {
  ConversionOptions options = settings;
  RunMode mode = RunMode::Convert;
  RunSummary summary;
  std::vector<RunStep> steps;
  int workers = 0;  // -j; 0: not given
  bool folders = false, playlists = false;
  for (size_t i = 0; i < args.size(); i++) {
    if (SwitchMode(args[i], &mode)) {
      if (mode == RunMode::Chd) options.chdZstd = false;  // a plain --chd is the default set again
      continue;
    }
    if (Is(args[i], "--parent") && i + 1 < args.size()) {  // the parent CHD of the CHD files after it
      options.chdParent = LongPathName(args[++i]);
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
      options.json = summary.json = true;
      continue;
    }
    if (Is(args[i], "--force")) {
      options.force = true;
      continue;
    }
    if (Is(args[i], "--remove-source")) {
      options.removeSource = true;
      continue;
    }
    if (Is(args[i], "--m3u")) {
      playlists = true;
      continue;
    }
    const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (int n = JobCountOf(args[i], next); n > 0) {
      workers = n;
      if (args[i].size() == 2) i++;
      continue;
    }
    std::string path = LongPathName(args[i]);
    if (!IsFolder(path)) {
      steps.push_back(StepFor(path, mode, options));
      continue;
    }
    folders = true;
    std::vector<std::string> images = ImagesInFolder(path, mode);
    if (images.empty()) targets->ReportEmptyFolder(path);
    for (const std::string& image : images) {
      steps.push_back(StepFor(image, mode, options));
      steps.back().inFolder = true;
    }
  }
  DropOutputsOfOthers(&steps);

  summary.batch = (folders || workers > 0) && targets->RunsBatches();
  if (summary.batch && workers == 0)
    workers = DefaultWorkers(std::any_of(steps.begin(), steps.end(), UsesEveryCore));
  if (!summary.batch) workers = 1;

  std::vector<int64_t> weights(steps.size(), 0);
  std::vector<BatchFile> files;
  int jobs = 0;
  int64_t bytes = 0;
  for (size_t s = 0; s < steps.size(); s++) {
    const RunStep& step = steps[s];
    const bool batchJob = summary.batch && step.target == RunStep::Target::Job;
    if (batchJob) {
      weights[s] = WeightOf(step);
      bytes += weights[s];
      jobs++;
    }
    BatchFile file;
    file.parallel = summary.batch && RunsBesideOthers(step);
    file.run = [&, s, batchJob](int slot) {
      const RunStep& st = steps[s];
      FileOutcome outcome;
      if (st.target == RunStep::Target::Report)
        outcome = targets->ShowImageReport(st.path, st.options);
      else if (st.target == RunStep::Target::Dat)
        outcome = targets->LoadDat(st.path);
      else if (batchJob)
        outcome = targets->RunBatchJob(slot, st.kind, st.path, st.options, weights[s]);
      else
        outcome = targets->RunJob(st.kind, st.path, st.options);
      // A termination signal ends the run after the job it stopped.
      if (outcome != FileOutcome::Done && TerminationRequested()) outcome = FileOutcome::RunEnded;
      return outcome;
    };
    files.push_back(std::move(file));
  }
  if (summary.batch) targets->BeginBatch(jobs, bytes, workers);
  BatchRun run(workers);
  run.stopRequested = [&] { return TerminationRequested() || (summary.batch && targets->BatchStopped()); };
  std::vector<std::optional<FileOutcome>> outcomes = run.Run(files);
  if (summary.batch) targets->EndBatch();
  if (playlists) WritePlaylists(steps, outcomes, targets, targets->Japanese());

  std::vector<std::string> left;
  for (size_t s = 0; s < steps.size(); s++) {
    if (!outcomes[s]) {
      left.push_back(steps[s].path);
      continue;
    }
    if (*outcomes[s] == FileOutcome::Done)
      summary.done++;
    else if (*outcomes[s] == FileOutcome::Skipped)
      summary.skipped++;
    else
      summary.failed.push_back(steps[s].path);
  }
  if (!left.empty()) targets->ReportSkipped(left);
  summary.skipped += int(left.size());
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
