// The terminal during a run over a collection: one line for the whole run
// (files ended, bytes, speed, time left), redrawn in place on a terminal,
// and a line for each file that ended. Files run beside each other, each
// with a host of its own; what they say reaches the terminal one whole
// message at a time, questions one at a time, a file's report lines
// together when it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch_progress.h"
#include "conversion_options.h"
#include "dispatch.h"
#include "file_outcome.h"
#include "message_request.h"

class DatCatalogue;
class TerminalHost;

class TerminalBatch {
 public:
  // `host`: the run's terminal host (messages, questions, the stop question).
  TerminalBatch(TerminalHost* host, int files, int64_t bytes, int workers);
  ~TerminalBatch();

  // Runs a job on worker `slot` and says how it ended.
  FileOutcome RunJob(int slot, JobKind kind, const std::string& path, const ConversionOptions& options,
                     int64_t weight, const DatCatalogue* dats);
  // True once a stop was confirmed: every running file stops, no other starts.
  bool Stopped() const { return stopAll_.load(); }
  // The batch line taken off the screen for good.
  void End();

  // ---- for the files' hosts
  // A message or question, whole, with the batch line out of its way.
  int Tell(const MessageRequest& message, std::string* errorText);
  bool ReviewTrackList(struct DiscImage* image, int editMode);
  void RawTrackDeclined();
  bool PollStop();
  void Fraction(int slot, int64_t position, int64_t maximum);

 private:
  void ClearLine();  // with ioMutex_ held
  void DrawLine();   // with ioMutex_ held
  void EndFile(const std::string& path, FileOutcome outcome, const std::string& reason,
               const std::vector<MessageRequest>& notes, const std::vector<std::string>& outputs,
               const std::vector<std::string>& reportLines, const ConversionOptions& options, JobKind kind);

  TerminalHost* host_;
  BatchProgress progress_;
  std::mutex ioMutex_;  // the terminal: one message, question or file's lines at a time
  std::atomic<bool> stopAll_{false};
  bool tty_;
  bool lineShown_ = false;
  int64_t lastDrawMs_ = -1;
  int ended_ = 0;
};
