// The command line in the terminal front end (see terminal_run.h): reports
// to standard output, every job with the terminal as its host.
#include "terminal_run.h"

#include <cstdio>
#include <memory>

#include "conversion_options.h"
#include "dat_catalogue.h"
#include "dispatch.h"
#include "image_report.h"
#include "json_text.h"
#include "terminal_batch.h"
#include "message_catalogue.h"
#include "terminal_messages.h"
#include "settings_file.h"
#include "terminal_host.h"
#include "termination.h"
#include "text_encoding.h"

namespace {

// Carries out the jobs and reports of a command line with the terminal as their place of output.
// RunInTerminal sets up the signal handlers, the settings and one TerminalHost, then gives
// DispatchArguments a TerminalTargets to call back. A lone job talks to that host directly; a
// collection goes through the TerminalBatch that BeginBatch makes, so BeginBatch must come before
// RunBatchJob. Both kinds of job are given the same catalogue, the one LoadDat passes to be
// loaded.
class TerminalTargets : public DispatchTargets {
 public:
  explicit TerminalTargets(TerminalHost* host) : host_(host) {}

  FileOutcome ShowImageReport(const std::string& path, const ConversionOptions& options) override {
    if (options.json) return ShowImageReportJson(path);
    // The lines are gathered before any is printed, so a report that can't be read leaves nothing
    // on standard output.
    std::vector<std::string> lines;
    MessageRequest failure;
    if (!ReadImageReport(path, host_->Japanese(), &lines, &failure)) {
      host_->Tell(failure);
      return FileOutcome::Failed;
    }
    // AddReportLine shows control characters of the file's texts escaped.
    host_->BeginReport();
    host_->AddReportLine(path);  // each report under the image's path
    for (const std::string& line : lines) host_->AddReportLine(line);
    return FileOutcome::Done;
  }

  // One object a line, whatever became of the file; the message, if any,
  // on standard error for the person watching.
  FileOutcome ShowImageReportJson(const std::string& path) {
    MessageRequest failure;
    std::string json = ReadImageReportJson(path, host_->Japanese(), &failure);
    // An empty title stands for success, here and in the result below: a failure must carry a
    // title to count as Failed.
    if (!failure.title.empty()) host_->Tell(failure);
    printf("%s\n", json.c_str());
    fflush(stdout);
    return failure.title.empty() ? FileOutcome::Done : FileOutcome::Failed;
  }

  FileOutcome RunJob(JobKind kind, const std::string& path, const ConversionOptions& options) override {
    // Drops a Ctrl-C and the progress texts left from the file before, so that they neither stop
    // nor label this one.
    host_->BeginFile();
    // The blank line between reports would come between the JSON objects, so --json goes without
    // it.
    if ((kind == JobKind::VerifyImage || kind == JobKind::VerifyChd) && !options.json) host_->BeginReport();
    return StartJob(kind, path, options, host_, &dats_);
  }

  FileOutcome LoadDat(const std::string& path) override { return LoadDatFile(path, &dats_, host_); }

  void ReportSkipped(const std::vector<std::string>& paths) override {
    host_->Tell(CatalogueMessage(MessageId::FilesSkipped, host_->Japanese(), OneLineEach(paths)));
  }

  void ReportSummary(const RunSummary& summary) override {
    fprintf(stderr, "VZI Utility: %s\n", SummaryText(summary, host_->Japanese()).c_str());
    fflush(stderr);
    if (summary.json && summary.batch) {
      JsonObject counts;
      counts.Add("files", summary.Files()).Add("done", summary.done).Add("skipped", summary.skipped);
      counts.Add("failed", int(summary.failed.size())).Add("failedFiles", summary.failed);
      printf("%s\n", JsonObject().Add("summary", counts).Text().c_str());
      fflush(stdout);
    }
  }

  void ReportEmptyFolder(const std::string& folder) override {
    fprintf(stderr, "VZI Utility: %s\n",
            CatalogueText(MessageId::FolderHasNoImages, host_->Japanese(), ShownText(folder)).c_str());
    fflush(stderr);
  }

  void ReportOutputs(const std::vector<std::string>& paths) override { host_->ShowOutputs(paths); }
  void Tell(const MessageRequest& message) override { host_->Tell(message); }
  bool Japanese() const override { return host_->Japanese(); }

  // ---- a collection: files beside each other under one progress line
  bool RunsBatches() const override { return true; }
  void BeginBatch(int files, int64_t bytes, int workers) override {
    batch_ = std::make_unique<TerminalBatch>(host_, files, bytes, workers);
  }
  FileOutcome RunBatchJob(int slot, JobKind kind, const std::string& path, const ConversionOptions& options,
                          int64_t weight) override {
    return batch_->RunJob(slot, kind, path, options, weight, &dats_);
  }
  // False until BeginBatch has made a batch. EndBatch keeps the object, so a confirmed stop can
  // still be read afterwards.
  bool BatchStopped() override { return batch_ && batch_->Stopped(); }
  void EndBatch() override {
    // The batch's destructor calls End again, which then finds no line to clear.
    if (batch_) batch_->End();
  }

 private:
  TerminalHost* host_;
  DatCatalogue dats_;
  std::unique_ptr<TerminalBatch> batch_;
};

}  // namespace

int RunInTerminal(const std::vector<std::string>& args, const std::string& executablePath) {
  TerminalHost::InstallInterruptHandler();
  InstallTerminationHandlers();
  SettingsFile settings(SettingsFile::DefaultPath(executablePath));
  ConversionOptions options = ReadConversionOptions(&settings);
  // The host keeps a pointer to the messages and the targets one to the host. Locals are destroyed
  // in reverse order, so this order keeps both pointers valid to the end.
  TerminalMessages messages;
  TerminalHost host(&messages);
  if (args.empty()) {
    fprintf(stderr, "VZI Utility: %s\n",
            CatalogueText(MessageId::SettingsNeedDisplay, host.Japanese()).c_str());
    return 1;
  }
  TerminalTargets targets(&host);
  return DispatchArguments(args, options, &targets);
}
