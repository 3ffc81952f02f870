// The terminal front end's JobHost: messages on standard error, answers from
// standard input, the progress as one line, Ctrl-C as the Cancel button.
// Nothing here needs Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job_host.h"
#include "message_request.h"

class TerminalHost : public JobHost {
 public:
  explicit TerminalHost(MessageSink* messages);

  // A new file of the run begins: a stop belongs to the file it was asked
  // for, and nothing of the file before shows in the progress.
  void BeginFile();
  // Makes Ctrl-C ask for a stop: the next poll asks "Stop conversion?", and a
  // second Ctrl-C while that question waits confirms it.
  static void InstallInterruptHandler();
  // A Ctrl-C came that no poll has taken yet.
  static bool InterruptPending();
  // Another image's report follows: a blank line after the one before.
  void BeginReport();

  void ShowProgress() override;
  void HideProgress() override;
  void ShowFileName(const std::string& path) override;
  void ShowTrackCounter(int number, int count) override;
  void HideTrackCounter() override { trackText_.clear(); }
  void ShowBlockCounter(int64_t done, int64_t total) override;
  void ShowFraction(int64_t position, int64_t maximum) override;
  void SetWriting(bool) override {}
  bool StopConfirmed() override;
  bool Japanese() const override { return japanese_; }
  int Tell(const MessageRequest& message) override;
  bool ReviewTrackList(DiscImage* image, int editMode) override;
  void RawTrackDeclined() override;
  void AddReportLine(const std::string& line) override;
  void ShowOutputs(const std::vector<std::string>& paths) override;

 private:
  void Refresh(bool newLine);
  void WriteDueLine();
  void EndLine();
  int AskStopConversion();

  MessageSink* messages_;
  bool japanese_;
  bool tty_;  // standard error is a terminal: the line is redrawn in place
  bool shown_ = false;
  bool lineDue_ = false;    // not a terminal: the current track's line is not written yet
  bool lineOpen_ = false;   // a terminal: the progress line is drawn and not ended
  int64_t lastLineMs_ = 0;  // not a terminal: when the last progress line was written
  bool cancelRequested_ = false;
  int percent_ = 0;
  int64_t lastRefreshMs_ = -1;
  std::string fileName_, trackText_, blockText_;
  int reportLines_ = 0;  // report lines printed in the run
};
