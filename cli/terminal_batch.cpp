// The terminal during a run over a collection (see terminal_batch.h).
#include "terminal_batch.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "dat_catalogue.h"
#include "job_host.h"
#include "json_text.h"
#include "message_catalogue.h"
#include "terminal_host.h"
#include "text_encoding.h"

namespace {

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The host of one file of the batch: its progress goes into the batch's,
// what it says to the terminal through the batch, its report lines and
// outputs kept until it ends.
class BatchFileHost : public JobHost {
 public:
  BatchFileHost(TerminalBatch* batch, int slot, bool japanese)
      : batch_(batch), slot_(slot), japanese_(japanese) {}

  void ShowProgress() override {}
  void HideProgress() override {}
  void ShowFileName(const std::string&) override {}
  void ShowTrackCounter(int, int) override {}
  void HideTrackCounter() override {}
  void ShowBlockCounter(int64_t, int64_t) override {}
  void ShowFraction(int64_t position, int64_t maximum) override {
    batch_->Fraction(slot_, position, maximum);
  }
  void SetWriting(bool) override {}
  bool StopConfirmed() override { return batch_->PollStop(); }
  bool Japanese() const override { return japanese_; }
  // A report that asks nothing waits for the file's end, with its other lines.
  int Tell(const MessageRequest& message) override {
    if (message.buttons == MsgButtons::Ok && message.icon != MsgIcon::Error) {
      notes.push_back(message);
      return kIdOk;
    }
    return batch_->Tell(message, &reason);
  }
  bool ReviewTrackList(DiscImage* image, int editMode) override {
    return batch_->ReviewTrackList(image, editMode);
  }
  void RawTrackDeclined() override { batch_->RawTrackDeclined(); }
  void AddReportLine(const std::string& line) override { reportLines.push_back(line); }
  void ShowOutputs(const std::vector<std::string>& paths) override { outputs = paths; }

  std::string reason;  // the first line of the last failure told
  std::vector<MessageRequest> notes;
  std::vector<std::string> reportLines, outputs;

 private:
  TerminalBatch* batch_;
  int slot_;
  bool japanese_;
};

// A failure in one line: its first, and the detail of a two-part message
// ("Can't open X" and "line 1: the file Y is not in the sheet's folder").
std::string Reason(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.empty()) return "";
  return lines.size() == 2 ? lines[0] + ": " + lines[1] : lines[0];
}

const char* StatusWord(FileOutcome outcome) {
  return outcome == FileOutcome::Done ? "done" : outcome == FileOutcome::Skipped ? "skipped" : "failed";
}

}  // namespace

TerminalBatch::TerminalBatch(TerminalHost* host, int files, int64_t bytes, int workers)
    : host_(host), progress_(files, bytes, workers), tty_(isatty(fileno(stderr)) != 0) {}

TerminalBatch::~TerminalBatch() {
  End();
}

void TerminalBatch::End() {
  std::lock_guard<std::mutex> lock(ioMutex_);
  ClearLine();
}

FileOutcome TerminalBatch::RunJob(int slot, JobKind kind, const std::string& path,
                                  const ConversionOptions& options, int64_t weight,
                                  const DatCatalogue* dats) {
  progress_.FileBegins(slot, weight);
  // A file's own progress and counters stay out of the terminal: the
  // batch line says how far the run is.
  BatchFileHost fileHost(this, slot, host_->Japanese());
  FileOutcome outcome = StartJob(kind, path, options, &fileHost, dats);
  if (outcome != FileOutcome::Done && fileHost.reason.empty() && Stopped())
    fileHost.reason = CatalogueText(MessageId::FileStopped, host_->Japanese());
  // A file skipped says why in its line; its report is that.
  if (outcome == FileOutcome::Skipped && fileHost.reason.empty() && !fileHost.notes.empty()) {
    fileHost.reason = fileHost.notes.back().text;
    fileHost.notes.pop_back();
  }
  progress_.FileEnds(slot);
  EndFile(path, outcome, fileHost.reason, fileHost.notes, fileHost.outputs, fileHost.reportLines, options,
          kind);
  return outcome;
}

// The file's report and outputs together, then the line that says how it
// ended; with --json an object for it on standard output (a verification's
// own object is that).
void TerminalBatch::EndFile(const std::string& path, FileOutcome outcome, const std::string& reason,
                            const std::vector<MessageRequest>& notes, const std::vector<std::string>& outputs,
                            const std::vector<std::string>& reportLines, const ConversionOptions& options,
                            JobKind kind) {
  std::lock_guard<std::mutex> lock(ioMutex_);
  ClearLine();
  for (const MessageRequest& note : notes) host_->Tell(note);
  ended_++;
  const bool japanese = host_->Japanese();
  const BatchFigures f = progress_.Figures();
  if (!reportLines.empty()) {
    if (!options.json) host_->BeginReport();
    for (const std::string& line : reportLines) host_->AddReportLine(line);
  }
  for (const std::string& line : OutputLines(outputs, japanese))
    fprintf(stderr, "%s\n", ShownText(line).c_str());
  std::string why = reason;
  if (why.empty() && !reportLines.empty() && !options.json) why = reportLines.back();
  if (why.empty()) why = "-";
  const std::string shown = ShownText(path);
  if (outcome == FileOutcome::Done)
    fprintf(stderr, "%s\n",
            CatalogueText(MessageId::FileEndedDone, japanese, ended_, f.files, shown).c_str());
  else
    fprintf(stderr, "%s\n",
            CatalogueText(
                outcome == FileOutcome::Skipped ? MessageId::FileEndedSkipped : MessageId::FileEndedFailed,
                japanese, ended_, f.files, shown, ShownText(why))
                .c_str());
  fflush(stderr);
  if (options.json && kind != JobKind::VerifyImage) {
    JsonObject o;
    o.Add("path", path).Add("status", StatusWord(outcome)).Add("outputs", outputs);
    if (outcome == FileOutcome::Done)
      o.AddNull("reason");
    else
      o.Add("reason", reason);
    printf("%s\n", o.Text().c_str());
    fflush(stdout);
  }
  DrawLine();
}

int TerminalBatch::Tell(const MessageRequest& message, std::string* errorText) {
  std::lock_guard<std::mutex> lock(ioMutex_);
  ClearLine();
  if (message.icon == MsgIcon::Error) *errorText = Reason(message.text);
  int answer = host_->Tell(message);
  DrawLine();
  return answer;
}

bool TerminalBatch::ReviewTrackList(DiscImage* image, int editMode) {
  std::lock_guard<std::mutex> lock(ioMutex_);
  ClearLine();
  bool accepted = host_->ReviewTrackList(image, editMode);
  DrawLine();
  return accepted;
}

void TerminalBatch::RawTrackDeclined() {
  std::lock_guard<std::mutex> lock(ioMutex_);
  ClearLine();
  host_->RawTrackDeclined();
  DrawLine();
}

// Ctrl-C asks once for the whole run; the answer holds for every file.
bool TerminalBatch::PollStop() {
  if (stopAll_.load()) return true;
  if (TerminalHost::InterruptPending()) {
    std::lock_guard<std::mutex> lock(ioMutex_);
    if (stopAll_.load()) return true;
    ClearLine();
    if (host_->StopConfirmed()) stopAll_ = true;
    DrawLine();
    return stopAll_.load();
  }
  // The line is redrawn five times a second at most, by whichever file polls.
  if (tty_) {
    std::unique_lock<std::mutex> lock(ioMutex_, std::try_to_lock);
    if (lock.owns_lock()) {
      int64_t now = NowMs();
      if (lastDrawMs_ < 0 || now - lastDrawMs_ >= 200) DrawLine();
    }
  }
  return false;
}

void TerminalBatch::Fraction(int slot, int64_t position, int64_t maximum) {
  progress_.FileFraction(slot, position, maximum);
}

void TerminalBatch::ClearLine() {
  if (!lineShown_) return;
  fputs("\r\033[K", stderr);
  lineShown_ = false;
}

void TerminalBatch::DrawLine() {
  if (!tty_) return;
  lastDrawMs_ = NowMs();
  fprintf(stderr, "\r\033[K%s", BatchLine(progress_.Figures(), host_->Japanese()).c_str());
  fflush(stderr);
  lineShown_ = true;
}
