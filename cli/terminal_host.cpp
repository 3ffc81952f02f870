// The terminal front end's JobHost (see terminal_host.h).
#include "terminal_host.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "disc_image.h"
#include "dispatch.h"
#include "display_width.h"
#include "image_report.h"
#include "language.h"
#include "message_catalogue.h"
#include "path_utils.h"
#include "terminal_messages.h"
#include "text_encoding.h"
#include "track_list.h"

namespace {

volatile sig_atomic_t interruptCount = 0;

void OnInterrupt(int) {
  interruptCount = interruptCount + 1;
}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

TerminalHost::TerminalHost(MessageSink* messages)
    : messages_(messages), japanese_(UserIsJapanese() != 0), tty_(isatty(fileno(stderr)) != 0) {}

void TerminalHost::InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a second Ctrl-C interrupts the question's read
  sigaction(SIGINT, &sa, nullptr);
}

bool TerminalHost::InterruptPending() {
  return interruptCount > 0;
}

void TerminalHost::BeginFile() {
  cancelRequested_ = false;
  interruptCount = 0;
  fileName_.clear();
  trackText_.clear();
  blockText_.clear();
  lineDue_ = false;
  percent_ = 0;
}

// ============================================================ progress

void TerminalHost::ShowProgress() {
  shown_ = true;
  lastLineMs_ = NowMs();
  if (!fileName_.empty()) lineDue_ = true;
}

void TerminalHost::HideProgress() {
  if (shown_) {
    if (tty_) {
      Refresh(false);  // the last state, 100 % after a complete job
      EndLine();
    } else {
      WriteDueLine();
    }
    fflush(stderr);
  }
  shown_ = false;
}

void TerminalHost::ShowFileName(const std::string& path) {
  std::string shown = ShownText(ShownPath(path));
  if (shown != fileName_) WriteDueLine();  // the line of the file before, if it was never written
  fileName_ = shown;
  Refresh(true);
}

void TerminalHost::ShowTrackCounter(int number, int count) {
  trackText_ = FormatText("%d/%d", number, count);
  Refresh(true);
}

void TerminalHost::ShowBlockCounter(int64_t done, int64_t total) {
  blockText_ = FormatText("%5lld / %5lld", static_cast<long long>(done), static_cast<long long>(total));
  Refresh(false);
}

void TerminalHost::ShowFraction(int64_t position, int64_t maximum) {
  if (maximum <= 0) maximum = 1;
  int64_t clipped = position < 0 ? 0 : position > maximum ? maximum : position;
  percent_ = int(clipped * 100 / maximum);
}

// On a terminal one line per file, redrawn in place; otherwise one plain line
// per track or file, written once its name and counter are both known, and
// a line with the counters every few seconds, so that a long track (a whole
// disc in one) still shows that the work goes on.
void TerminalHost::Refresh(bool newLine) {
  if (!shown_) return;
  if (tty_) {
    fprintf(stderr, "\r\033[K%s  %s  %s  %3d%%", fileName_.c_str(), trackText_.c_str(), blockText_.c_str(),
            percent_);
    fflush(stderr);
    lineOpen_ = true;
    return;
  }
  if (newLine) {
    lineDue_ = true;
    return;
  }
  WriteDueLine();
  constexpr int64_t kQuietMs = 3000;  // the longest silence of a plain progress output
  if (NowMs() - lastLineMs_ >= kQuietMs) {
    fprintf(stderr, "%s  %s  %s  %3d%%\n", fileName_.c_str(), trackText_.c_str(), blockText_.c_str(),
            percent_);
    fflush(stderr);
    lastLineMs_ = NowMs();
  }
}

void TerminalHost::WriteDueLine() {
  if (!lineDue_ || !shown_ || tty_) return;
  lineDue_ = false;
  fprintf(stderr, "%s%s%s\n", fileName_.c_str(), trackText_.empty() ? "" : "  ", trackText_.c_str());
  fflush(stderr);
  lastLineMs_ = NowMs();
}

// Whatever is printed next starts on a line of its own; the progress is
// drawn again below it at the next refresh.
void TerminalHost::EndLine() {
  if (!lineOpen_) return;
  fputc('\n', stderr);
  fflush(stderr);
  lineOpen_ = false;
}

// ============================================================ the stop

bool TerminalHost::StopConfirmed() {
  // The line is redrawn at most every 20 ms: a group of work takes a few
  // microseconds, and drawing each would cost more than the work.
  int64_t now = NowMs();
  if (lastRefreshMs_ < 0 || now - lastRefreshMs_ >= 20) {
    Refresh(false);
    lastRefreshMs_ = now;
  }
  if (interruptCount > 0) {
    interruptCount = 0;
    cancelRequested_ = true;
  }
  if (!cancelRequested_) return false;
  if (AskStopConversion() == kIdOk) return true;
  cancelRequested_ = false;
  return false;
}

int TerminalHost::AskStopConversion() {
  interruptCount = 0;
  int answer = Tell(CatalogueMessage(MessageId::StopConversion, japanese_));
  if (interruptCount > 0) {
    interruptCount = 0;
    return kIdOk;
  }
  return answer;
}

// ============================================================ the person

int TerminalHost::Tell(const MessageRequest& message) {
  EndLine();
  return ShowMessage(*messages_, message);
}

// The track list printed, then OK or Cancel: nothing here can change it.
bool TerminalHost::ReviewTrackList(DiscImage* image, int) {
  auto text = [this](MessageId id) { return CatalogueText(id, japanese_); };
  EndLine();
  fprintf(stderr, "%s\n", text(MessageId::TrackListHeading).c_str());
  // Padded by display width: names in full-width characters keep the columns.
  auto row = [](const std::string& name, const std::string& type, const std::string& start,
                const std::string& end) {
    fprintf(stderr, "  %s %s %s %s\n", PadToWidth(name, 40).c_str(), PadToWidth(type, 4).c_str(),
            PadToWidth(start, 8, true).c_str(), PadToWidth(end, 8, true).c_str());
  };
  row(text(MessageId::TrackListName), text(MessageId::TrackListType), text(MessageId::TrackListStart),
      text(MessageId::TrackListEnd));
  for (int r = 0; r < image->trackCount; r++) {
    std::vector<std::string> t = TrackListRow(*image, r);
    row(ShownText(t[0]), t[1], t[2], t[3]);
  }
  fprintf(stderr, "%s\n",
          CatalogueText(MessageId::TrackListOutput, japanese_, ShownText(image->path)).c_str());
  int first = 0, second = 0;
  if (FindOverlappingTracks(image, &first, &second)) {
    Tell(CatalogueMessage(MessageId::OverlappingTracks, japanese_, first + 1,
                          FileNamePart(image->tracks[first].sourcePath.c_str()), second + 1,
                          FileNamePart(image->tracks[second].sourcePath.c_str())));
    return false;
  }
  return AskOnTerminal("[ok/cancel] ");
}

void TerminalHost::RawTrackDeclined() {
  Tell(CatalogueMessage(MessageId::RawTrackDeclined, japanese_));
}

void TerminalHost::BeginReport() {
  EndLine();
  if (reportLines_ > 0) printf("\n");
}

void TerminalHost::AddReportLine(const std::string& line) {
  reportLines_++;
  EndLine();
  printf("%s\n", ShownText(line).c_str());
  fflush(stdout);
}

// On standard error with the messages and progress: standard output carries
// the reports (and JSON) that programs read.
void TerminalHost::ShowOutputs(const std::vector<std::string>& paths) {
  EndLine();
  for (const std::string& line : OutputLines(paths, japanese_))
    fprintf(stderr, "%s\n", ShownText(line).c_str());
  fflush(stderr);
}
