#include "dispatch.h"

#include <strings.h>

#include <filesystem>

#include "path_utils.h"
#include "dat_catalogue.h"
#include "job.h"
#include "termination.h"

namespace {

bool Is(const std::string& arg, const char* sw) { return strcasecmp(arg.c_str(), sw) == 0; }

bool IsSwitch(const std::string& arg) {
  return Is(arg, "-l") || Is(arg, "-r") || Is(arg, "-e") || Is(arg, "-c") || Is(arg, "-v");
}

}  // namespace

std::string LongPathName(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return absolute.lexically_normal().string();
}

FileOutcome RunJob(Driver driver, const std::string& path, uint32_t options, ConversionSettings* settings,
                   JobHost* host, const DatCatalogue* dats) {
  Job job(host, options, settings);
  job.Dats = dats;
  bool done = false;
  SetJobRunning(true);
  struct NotRunning {
    ~NotRunning() { SetJobRunning(false); }
  } notRunning;
  try {
    switch (driver) {
      case Driver::ImageToTracks: done = job.ConvertImageToTracks(path); break;
      case Driver::TrackFilesToImage: done = job.ConvertTrackFilesToImage(path); break;
      case Driver::DiscImageToImage: done = job.ConvertDiscImageToImage(path); break;
      case Driver::EditImageTracks: done = job.EditImageTracks(path); break;
      case Driver::WrapMp3: done = job.WrapMp3File(path); break;
      case Driver::ImageToCueBin: done = job.ConvertImageToCueBin(path); break;
      case Driver::VerifyImage: done = job.VerifyImage(path); break;
    }
  } catch (const RunEnded&) {
    host->SetWriting(false);
    host->HideProgress();
    return FileOutcome::RunEnded;
  }
  return done ? FileOutcome::Done : FileOutcome::Failed;
}

FileOutcome LoadDatFile(const std::string& path, DatCatalogue* dats, JobHost* host) {
  std::string error;
  if (dats->Load(path, &error)) return FileOutcome::Done;
  host->Tell(CatalogueMessage(MessageId::DatUnreadable, host->Japanese(), path.c_str(), error.c_str()));
  return FileOutcome::Failed;
}

int DispatchArguments(const std::vector<std::string>& args, uint32_t flags, DispatchTargets* targets) {
  const uint32_t modes = kOptionShowReport | kOptionWrapMp3 | kOptionEditTracks | kOptionCueBin | kOptionVerify;
  RunSummary summary;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (Is(arg, "-l")) {
      flags = (flags & ~modes) | kOptionShowReport;
      continue;
    }
    if (Is(arg, "-r")) {
      flags = (flags & ~modes) | kOptionWrapMp3;
      continue;
    }
    if (Is(arg, "-c")) {
      flags = (flags & ~modes) | kOptionCueBin;
      continue;
    }
    if (Is(arg, "-v")) {
      flags = (flags & ~modes) | kOptionVerify;
      continue;
    }
    if (Is(arg, "-e")) {
      flags = (flags & ~modes) | kOptionEditTracks;
      continue;
    }
    std::string path = LongPathName(arg);
    const char* p = path.c_str();
    FileOutcome outcome;
    if (flags & kOptionShowReport) {
      outcome = targets->ShowImageReport(path);
    } else if ((flags & kOptionWrapMp3) && HasExtension(p, ".mp3")) {
      outcome = targets->RunDriver(Driver::WrapMp3, path, flags);
    } else if ((flags & kOptionVerify) && HasExtension(p, ".vzi")) {
      outcome = targets->RunDriver(Driver::VerifyImage, path, flags);
    } else if ((flags & kOptionVerify) && HasExtension(p, ".dat")) {
      outcome = targets->LoadDat(path);
    } else if ((flags & kOptionCueBin) && HasExtension(p, ".vzi")) {
      outcome = targets->RunDriver(Driver::ImageToCueBin, path, flags);
    } else if ((flags & kOptionEditTracks) && HasExtension(p, ".vzi")) {
      outcome = targets->RunDriver(Driver::EditImageTracks, path, flags);
    } else if (HasExtension(p, ".vzi")) {
      outcome = targets->RunDriver(Driver::ImageToTracks, path, flags);
    } else if (HasExtension(p, ".cue") || HasExtension(p, ".ccd") || HasExtension(p, ".cdi") ||
               HasExtension(p, ".nrg") || HasExtension(p, ".toc") || HasExtension(p, ".mds")) {
      outcome = targets->RunDriver(Driver::DiscImageToImage, path, flags);
    } else {
      outcome = targets->RunDriver(Driver::TrackFilesToImage, path, flags);
    }
    // A termination signal ends the run after the job it stopped.
    if (outcome != FileOutcome::Done && TerminationRequested()) outcome = FileOutcome::RunEnded;
    if (outcome == FileOutcome::Done)
      summary.done++;
    else
      summary.failed.push_back(path);
    if (outcome == FileOutcome::RunEnded) {
      std::vector<std::string> left;
      for (size_t j = i + 1; j < args.size(); j++)
        if (!IsSwitch(args[j])) left.push_back(LongPathName(args[j]));
      if (!left.empty()) targets->ReportSkipped(left);
      summary.skipped = int(left.size());
      break;
    }
  }
  if (summary.Files() > 1) targets->ReportSummary(summary);
  return summary.failed.empty() ? 0 : 1;
}

std::string SummaryText(const RunSummary& s) {
  std::string text = std::to_string(s.Files()) + " files: " + std::to_string(s.done) + " done, " +
                     std::to_string(s.skipped) + " skipped, " + std::to_string(s.failed.size()) + " failed";
  for (const std::string& f : s.failed) text += "\n  " + f;
  return text;
}
