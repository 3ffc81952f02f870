// How a job reaches the person: the progress display, the stop, messages and
// questions, and the review of a track list. The progress window and the
// terminal each implement it; tests script it. A job never shows anything
// by other ways.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "message_request.h"

struct DiscImage;

class JobHost {
 public:
  virtual ~JobHost() = default;

  // ---- progress, shown between ShowProgress and HideProgress
  virtual void ShowProgress() = 0;
  virtual void HideProgress() = 0;
  virtual void ShowFileName(const std::string& path) = 0;
  virtual void ShowTrackCounter(int number, int count) = 0;
  virtual void HideTrackCounter() = 0;  // a job without tracks
  virtual void ShowBlockCounter(int64_t done, int64_t total) = 0;
  virtual void ShowFraction(int64_t position, int64_t maximum) = 0;
  // While a job writes output, closing the window asks first.
  virtual void SetWriting(bool writing) = 0;
  // The end of a group of work: true when a stop was asked for and the user
  // confirmed it.
  virtual bool StopConfirmed() = 0;

  // ---- the person
  virtual bool Japanese() const = 0;
  // Shows a message or asks a question: kIdOk or kIdCancel.
  virtual int Tell(const MessageRequest& message) = 0;
  // The track list for review; editMode 1: an image's audio tracks, under its
  // own name. True when accepted; image->path may then name another file.
  virtual bool ReviewTrackList(DiscImage* image, int editMode) = 0;
  // A line of a report (a verification's table and faults): the terminal
  // prints it on standard output, a desktop session shows the report window.
  virtual void AddReportLine(const std::string& line) = 0;
  // The user declined to convert a raw track: where the settings can be
  // changed, they are shown.
  virtual void RawTrackDeclined() = 0;
  // The files a job wrote for its file (those still in place at its end):
  // the terminal lists them; a window names their folder in the summary.
  virtual void ShowOutputs(const std::vector<std::string>& paths) { (void)paths; }
};
