// A JobHost for tests: answers questions from a script, records what a job
// told and showed, and asks for a stop at a chosen poll.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "job_host.h"

class ScriptedHost : public JobHost {
 public:
  // ---- the script
  bool japanese = false;
  std::deque<int> answers;  // for Tell, in order; kIdOk when empty
  int stopAtPoll = -1;      // StopConfirmed is true from this poll on (0: the first)
  std::function<bool(DiscImage*, int)> review = [](DiscImage*, int) { return true; };

  // ---- what happened
  std::vector<MessageRequest> told;
  std::vector<std::string> fileNames;
  int polls = 0, reviews = 0, rawDeclines = 0;
  int64_t position = 0, maximum = 0;
  bool shown = false, writing = false;

  void ShowProgress() override { shown = true; }
  void HideProgress() override { shown = false; }
  void ShowFileName(const std::string& path) override { fileNames.push_back(path); }
  void ShowTrackCounter(int, int) override {}
  void HideTrackCounter() override {}
  void ShowBlockCounter(int64_t, int64_t) override {}
  void ShowFraction(int64_t p, int64_t m) override { position = p, maximum = m; }
  void SetWriting(bool w) override { writing = w; }
  bool StopConfirmed() override { return stopAtPoll >= 0 && polls++ >= stopAtPoll; }
  bool Japanese() const override { return japanese; }
  int Tell(const MessageRequest& message) override {
    told.push_back(message);
    if (answers.empty()) return kIdOk;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  bool ReviewTrackList(DiscImage* image, int editMode) override {
    reviews++;
    return review(image, editMode);
  }
  void RawTrackDeclined() override { rawDeclines++; }
  std::vector<std::string> reportLines;
  void AddReportLine(const std::string& line) override { reportLines.push_back(line); }
  // The texts told, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const MessageRequest& m : told) texts.push_back(m.text);
    return texts;
  }
};
