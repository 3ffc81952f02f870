// The command line: switches that set a mode for the files after them, and
// files routed by mode and extension to the viewer or a job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion_options.h"
#include "file_outcome.h"
#include "message_request.h"

// What a switch makes of the files after it, until another one replaces it.
enum class RunMode {
  Convert,     // no switch yet: an image is extracted, anything else packed
  Report,      // -l
  WrapMp3,     // -r
  EditTracks,  // -e
  CueBin,      // -c
  Verify,      // -v
  Chd,         // --chd
};

// The job a file is given to, by its class.
enum class JobKind {
  ExtractTracks,
  PackTrackFiles,
  PackDiscImage,
  EditTracks,
  WrapMp3,
  ExportCueBin,
  VerifyImage,
  ExportChd,
  VerifyChd
};

// Where dispatched files go.
class DispatchTargets {
 public:
  virtual ~DispatchTargets() = default;
  // The viewer: the image's report, then the window shown modally
  // (`options`: the run's, --json among them).
  virtual FileOutcome ShowImageReport(const std::string& path, const ConversionOptions& options) = 0;
  // A job, with the options stored into the progress window first.
  virtual FileOutcome RunJob(JobKind kind, const std::string& path, const ConversionOptions& options) = 0;
  // A DAT file for the verifications after it (told when it cannot be read).
  virtual FileOutcome LoadDat(const std::string& path) = 0;
  // The run ended early: these files were not processed.
  virtual void ReportSkipped(const std::vector<std::string>& paths) = 0;
  // The end of a run over more than one file.
  virtual void ReportSummary(const struct RunSummary& summary) = 0;
  // A folder argument holds nothing the switch reads.
  virtual void ReportEmptyFolder(const std::string& folder) { (void)folder; }
  // Files the run wrote beside its jobs' (playlists), and messages of the run's own.
  virtual void ReportOutputs(const std::vector<std::string>& paths) { (void)paths; }
  virtual void Tell(const MessageRequest& message) { (void)message; }
  virtual bool Japanese() const { return false; }

  // ---- a run over a collection (a folder named, or -j): one progress for
  // the run, files beside each other. A front end that cannot leaves these
  // alone, and its files run one at a time through RunJob.
  virtual bool RunsBatches() const { return false; }
  // The batch begins: `files` jobs weighing `bytes` together, `workers` at a time.
  virtual void BeginBatch(int files, int64_t bytes, int workers) { (void)files, (void)bytes, (void)workers; }
  // A job of the batch, on worker `slot` (called from worker threads, never
  // two with the same slot at once); `weight`: the bytes it reads.
  virtual FileOutcome RunBatchJob(int slot, JobKind kind, const std::string& path,
                                  const ConversionOptions& options, int64_t weight) {
    (void)slot, (void)weight;
    return RunJob(kind, path, options);
  }
  // True once no further file of the batch may start (a confirmed stop).
  virtual bool BatchStopped() { return false; }
  virtual void EndBatch() {}
};

// What became of the files of a run.
struct RunSummary {
  int done = 0;
  int skipped = 0;                  // declined by the user, already complete, or not reached
  std::vector<std::string> failed;  // in run order
  bool json = false;                // --json was given: a summary object follows the files' objects
  bool batch = false;               // a run over a collection
  int Files() const { return done + skipped + int(failed.size()); }
};

// "3 files: 2 done, 0 skipped, 1 failed" and the failed files, one a line.
// In Japanese with `japanese`.
std::string SummaryText(const RunSummary& summary, bool japanese = false);
// Where a job's files went: "Wrote PATH" a file, or, for more than three,
// "Wrote N files in FOLDER" a folder (in the order the files were written).
std::vector<std::string> OutputLines(const std::vector<std::string>& paths, bool japanese);

class DatCatalogue;
class JobHost;

// Runs one job with its host; a failure that ends the run comes back as
// FileOutcome::RunEnded, with its message already told. `dats`: the DAT
// files a verification matches against.
FileOutcome StartJob(JobKind kind, const std::string& path, const ConversionOptions& options, JobHost* host,
                     const DatCatalogue* dats = nullptr);
// Adds a DAT file to `dats`; one that cannot be read is told and fails.
FileOutcome LoadDatFile(const std::string& path, DatCatalogue* dats, JobHost* host);

// Walks the arguments with the options read from the settings, starting
// in RunMode::Convert. Result: the exit status, 0 when every file was
// processed, 1 when any failed or the run ended early (the files left are
// then reported).
int DispatchArguments(const std::vector<std::string>& args, const ConversionOptions& settings,
                      DispatchTargets* targets);

// A switch of the command line (letter case aside); -j with its number.
bool IsSwitch(const std::string& arg);
// The files at a time of `-j N` or `-jN`: 1..64, 0 when `arg` is no -j,
// -1 when its number is missing or out of range. `next`: the argument
// after it (the number of "-j N"), or null.
int JobCountOf(const std::string& arg, const std::string* next);
// The first -j whose number is missing or wrong, as typed; empty when none.
std::string BadJobCount(const std::vector<std::string>& args);
// Files at a time when the run does not say: every core, or half of them
// when one file already keeps every core busy (CHD, compressed packing).
int DefaultWorkers(bool jobsUseEveryCore);
// The first argument that reads as an option and is none: it begins with
// "-", is no switch and names no file (a file may begin with "-"). Empty
// when there is none.
std::string UnknownOption(const std::vector<std::string>& args);

// The path as the file system names it: absolute and lexically normalised
// (there are no short names to expand here).
std::string LongPathName(const std::string& path);
