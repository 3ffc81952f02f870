#include "progress_window.h"

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QWindowStateChangeEvent>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "byte_io.h"
#include "disc_image.h"
#include "language.h"
#include "minimise.h"
#include "window_fonts.h"

namespace {

constexpr int kProgressSteps = 1000000;  // the bar's own range; counts are scaled to it

volatile sig_atomic_t interruptCount = 0;

void OnInterrupt(int) { interruptCount = interruptCount + 1; }

QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, Qt::Alignment align) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, y, w, h);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowMinimizeButtonHint |
                                                      Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setFixedSize(352, 134);
  setWindowTitle(QString::fromUtf8("変換状況"));
  setFont(UiFont(kJapaneseFont));
  PB = new QProgressBar(this);
  PB->setGeometry(16, 8, 321, 18);
  PB->setRange(0, kProgressSteps);
  PB->setTextVisible(false);
  // Labels are wider than the original's: substituted fonts run wider.
  Label3 = MakeLabel(this, 4, 38, 79, 16, Qt::AlignRight);
  Label3->setText(QString::fromUtf8("ファイル名："));
  filename_view = MakeLabel(this, 88, 38, 260, 16, Qt::AlignLeft);
  Label2 = MakeLabel(this, 4, 62, 79, 16, Qt::AlignRight);
  Label2->setText(QString::fromUtf8("トラック："));
  track_view = MakeLabel(this, 88, 62, 40, 16, Qt::AlignLeft);
  Label1 = MakeLabel(this, 124, 62, 66, 16, Qt::AlignRight);
  Label1->setText(QString::fromUtf8("ブロック："));
  block_view = MakeLabel(this, 194, 62, 150, 16, Qt::AlignLeft);
  Button1 = new QPushButton(QString::fromUtf8("中断"), this);
  Button1->setGeometry(145, 96, 70, 25);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
  // Esc presses Cancel (a window shortcut: the button's own would be reset by its caption).
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, Button1, &QPushButton::click);
  setTabOrder(PB, Button1);
  ApplyLanguage();
}

TForm4* TForm2::Editor() {
  if (!TrackEditor && CreateTrackEditor) TrackEditor = CreateTrackEditor();
  return TrackEditor;
}

void TForm2::ApplyLanguage() {
  if (UserIsJapanese()) {
    IsJapanese = 1;
    return;
  }
  setFont(UiFont(kEnglishFont));
  setWindowTitle(QStringLiteral("Converting Status"));
  Label3->setText(QStringLiteral("File :  "));
  Label2->setText(QStringLiteral("Track :  "));
  Label1->setText(QStringLiteral("Block :  "));
  Button1->setText(QStringLiteral("Cancel"));
  IsJapanese = 0;
}

// ============================================================ display

void TForm2::ShowFileName(const std::string& path) {
  // Long paths show their last 36 bytes; the cut moves forward to the start
  // of a character, so a multi-byte character is never split.
  std::string shown = path;
  if (path.size() >= 37) {
    size_t from = path.size() - 36;
    while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) from++;
    shown = ".." + path.substr(from);
  }
  fileName_ = shown;
  filename_view->setText(QString::fromStdString(shown));
  RefreshTerminal(true);
}

void TForm2::ShowTrackCounter(int number, int count) {
  trackText_ = FormatText("%d/%d", number, count);
  track_view->setText(QString::fromStdString(trackText_));
  RefreshTerminal(true);
}

void TForm2::ShowBlockCounter(int64_t done, int64_t total) {
  blockText_ = FormatText("%5lld / %5lld", static_cast<long long>(done), static_cast<long long>(total));
  block_view->setText(QString::fromStdString(blockText_));
  RefreshTerminal(false);
}

void TForm2::SetProgressMaximum(int64_t maximum) {
  progressMaximum_ = maximum > 0 ? maximum : 1;
  SetProgressPosition(progressPosition_);
}

void TForm2::SetProgressPosition(int64_t position) {
  progressPosition_ = position;
  int64_t clipped = position < 0 ? 0 : position > progressMaximum_ ? progressMaximum_ : position;
  PB->setValue(int(clipped * kProgressSteps / progressMaximum_));
}

void TForm2::ShowProgressWindow() {
  progressShown_ = true;
  if (!TerminalFrontEnd()) show();
}

void TForm2::HideProgressWindow() {
  if (progressShown_ && TerminalFrontEnd() && isatty(fileno(stderr))) fputc('\n', stderr);
  progressShown_ = false;
  if (!TerminalFrontEnd()) hide();
}

// The terminal's progress line: redrawn in place on a terminal, otherwise one
// plain line per file or track.
void TForm2::RefreshTerminal(bool newLine) {
  if (!progressShown_ || !TerminalFrontEnd()) return;
  int percent = int(PB->value() * int64_t(100) / kProgressSteps);
  if (isatty(fileno(stderr))) {
    fprintf(stderr, "\r\033[K%s  %s  %s  %3d%%", fileName_.c_str(), trackText_.c_str(), blockText_.c_str(), percent);
  } else if (newLine) {
    fprintf(stderr, "%s  %s\n", fileName_.c_str(), trackText_.c_str());
  }
  fflush(stderr);
}

// ============================================================ work cycle

bool TForm2::PumpAndPoll() {
  // The queue is pumped at most every 20 ms: a group of 32 KiB takes a few
  // microseconds, and pumping each would cost more than the copy. The cancel
  // request is still polled after every group.
  QElapsedTimer& since = pumpTimer_;
  if (!since.isValid() || since.elapsed() >= 20) {
    RefreshTerminal(false);
    QCoreApplication::processEvents();
    since.start();
  }
  if (interruptCount > 0) {
    interruptCount = 0;
    CancelRequested = true;
  }
  if (!CancelRequested) return false;
  if (stopConfirmedByClose_) return true;
  if (AskStopConversion() == kIdOk) return true;
  CancelRequested = false;
  return false;
}

void TForm2::Button1Click() { CancelRequested = true; }

void TForm2::closeEvent(QCloseEvent* event) {
  if (!Converting) {
    event->accept();
    return;
  }
  if (AskStopConversion() == kIdOk) {
    CancelRequested = true;
    stopConfirmedByClose_ = true;  // the next poll stops without asking again
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm2::changeEvent(QEvent* event) {
  MinimiseWithApplication(this, event);
  QWidget::changeEvent(event);
}

void TForm2::InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a second Ctrl-C interrupts the question's read
  sigaction(SIGINT, &sa, nullptr);
}

// ============================================================ messages

int TForm2::Show(MessageId id, const std::string& japanese, const std::string& english) {
  MessageText = IsJapanese ? japanese : english;
  return ShowMessage(BuildMessage(id, IsJapanese != 0, MessageText));
}

#define VZI_TEXT(id, ...)                                                     \
  Show(id, FormatText(CatalogueEntryOf(id).japanese, __VA_ARGS__),            \
       FormatText(CatalogueEntryOf(id).english, __VA_ARGS__))

void TForm2::ShowCannotOpen(const std::string& p) { VZI_TEXT(MessageId::CannotOpen, p.c_str()); }
void TForm2::ShowCannotCreate(const std::string& p) { VZI_TEXT(MessageId::CannotCreate, p.c_str()); }
void TForm2::ShowWriteFailed(const std::string& p) { VZI_TEXT(MessageId::WriteFailed, p.c_str()); }
void TForm2::ShowCannotOpenMp3(const std::string& p) { VZI_TEXT(MessageId::CannotOpenMp3, p.c_str()); }
void TForm2::ShowCannotOpenCue(const std::string& p) { VZI_TEXT(MessageId::CannotOpenCue, p.c_str()); }
void TForm2::ShowCannotOpenImage(const std::string& p) { VZI_TEXT(MessageId::CannotOpenImage, p.c_str()); }
void TForm2::ShowCannotCreateTemp(const std::string& p) { VZI_TEXT(MessageId::CannotCreateTemp, p.c_str()); }
void TForm2::ShowCannotOpenCcd(const std::string& p) { VZI_TEXT(MessageId::CannotOpenCcd, p.c_str()); }
void TForm2::ShowCannotOpenCdi(const std::string& p) { VZI_TEXT(MessageId::CannotOpenCdi, p.c_str()); }
void TForm2::ShowCannotOpenNrg(const std::string& p) { VZI_TEXT(MessageId::CannotOpenNrg, p.c_str()); }
void TForm2::ShowCannotOpenToc(const std::string& p) { VZI_TEXT(MessageId::CannotOpenToc, p.c_str()); }
void TForm2::ShowCannotOpenMds(const std::string& p) { VZI_TEXT(MessageId::CannotOpenMds, p.c_str()); }
void TForm2::ShowUnknownDiscVersion(const std::string& p, const std::string& v) {
  VZI_TEXT(MessageId::UnknownDiscVersion, p.c_str(), v.c_str());
}
void TForm2::ShowTooManyDiscTracks(const std::string& p, int n) { VZI_TEXT(MessageId::TooManyDiscTracks, p.c_str(), n); }
void TForm2::ShowUnsupportedSectorSize(const std::string& p, int t, int size) {
  VZI_TEXT(MessageId::UnsupportedSectorSize, p.c_str(), t, size);
}
void TForm2::ShowNoDataTrack(const std::string& p) { VZI_TEXT(MessageId::NoDataTrack, p.c_str()); }
void TForm2::ShowCannotAddIso(const std::string& p) { VZI_TEXT(MessageId::CannotAddIso, p.c_str()); }
void TForm2::ShowCannotAddWav(const std::string& p) { VZI_TEXT(MessageId::CannotAddWav, p.c_str()); }
void TForm2::ShowCannotAddMp3(const std::string& p) { VZI_TEXT(MessageId::CannotAddMp3, p.c_str()); }
int TForm2::AskOverwrite(const std::string& p) { return VZI_TEXT(MessageId::Overwrite, p.c_str()); }

int TForm2::AskRawTrack(const std::string& imagePath, int trackNumber, int blockSize) {
  return VZI_TEXT(MessageId::RawTrack, imagePath.c_str(), trackNumber, blockSize);
}

int TForm2::ShowTrackMessage(MessageId id, const std::string& imagePath, int trackNumber) {
  return VZI_TEXT(id, imagePath.c_str(), trackNumber);
}
void TForm2::ShowUnknownTrack(const std::string& p, int t) { ShowTrackMessage(MessageId::UnknownTrack, p, t); }
void TForm2::ShowAudioTrack(const std::string& p, int t) { ShowTrackMessage(MessageId::AudioTrack, p, t); }
void TForm2::ShowUnknownCompression(const std::string& p, int t) {
  ShowTrackMessage(MessageId::UnknownCompression, p, t);
}
void TForm2::ShowTrackSeekFailed(const std::string& p, int t) { ShowTrackMessage(MessageId::TrackSeekFailed, p, t); }

// The Japanese texts name (from, to); the English ones (to, from) and then
// the path the reason is about.
void TForm2::ShowRenameFailed(int errorCode, const std::string& fromPath, const std::string& toPath) {
  MessageId id = errorCode == EEXIST ? MessageId::RenameTargetExists
                 : errorCode == ENOENT ? MessageId::RenameSourceMissing
                 : errorCode == EXDEV  ? MessageId::RenameOtherDevice
                                       : MessageId::RenameOther;
  const std::string& third = id == MessageId::RenameSourceMissing ? fromPath : toPath;
  const CatalogueEntry& e = CatalogueEntryOf(id);
  Show(id, FormatText(e.japanese, fromPath.c_str(), toPath.c_str()),
       FormatText(e.english, toPath.c_str(), fromPath.c_str(), third.c_str()));
}

void TForm2::ShowNoOverwriteMultipleData() { VZI_TEXT(MessageId::NoOverwriteMultipleData, ""); }
void TForm2::ShowNoOverwriteAudioCd() { VZI_TEXT(MessageId::NoOverwriteAudioCd, ""); }
void TForm2::ShowNoOverwriteCdExtra() { VZI_TEXT(MessageId::NoOverwriteCdExtra, ""); }
void TForm2::ShowNoOverwrite2336() { VZI_TEXT(MessageId::NoOverwrite2336, ""); }
void TForm2::ShowNoOverwriteOtherDrive() { VZI_TEXT(MessageId::NoOverwriteOtherDrive, ""); }

// In the terminal a second Ctrl-C while the question waits confirms the stop.
int TForm2::AskStopConversion() {
  interruptCount = 0;
  int answer = VZI_TEXT(MessageId::StopConversion, "");
  if (interruptCount > 0) {
    interruptCount = 0;
    return kIdOk;
  }
  return answer;
}

#undef VZI_TEXT

// An image the format's 32-bit sizes and offsets, or its 127-byte WAV
// names, cannot describe: refused before anything is written.
void TForm2::ShowCannotDescribe(const std::string& imagePath) {
  std::string ja = FormatText(
      "%s は VZI イメージにできません\n\nイメージが 4 GB を超えるか、WAV ファイル名が 127 バイトを超えています", imagePath.c_str());
  std::string en = FormatText(
      "%s can't be made into a VZI image\n\nthe image would exceed 4 GB, or a WAV file name exceeds 127 bytes",
      imagePath.c_str());
  MessageText = IsJapanese ? ja : en;
  ShowMessage(MessageRequest{IsJapanese ? "失敗" : "ERROR", MessageText, MsgIcon::Error, MsgButtons::Ok});
}




TForm2::CopyResult TForm2::AppendDirect(int in, int64_t offset, int64_t bytes, FILE* out, int64_t* copied,
                                        const std::function<void(int64_t)>& progress) {
  *copied = 0;
  if (fflush(out) != 0) return CopyResult::WriteFailed;
  const int64_t group = int64_t(16) << 20;
  CopyResult result = CopyResult::Done;
  while (*copied < bytes) {
    int64_t n = CopyFileBytes(in, &offset, fileno(out), bytes - *copied < group ? bytes - *copied : group);
    if (n < 0) {
      result = CopyResult::WriteFailed;
      break;
    }
    if (n == 0) break;
    *copied += n;
    progress(*copied);
    if (PumpAndPoll()) {
      result = CopyResult::Stopped;
      break;
    }
  }
  fseeko(out, 0, SEEK_END);  // the stream writes on after the copied bytes
  return result;
}

void TForm2::FinishImageFile(DiscImage* image, FILE* file, const std::string& temp, const std::string& out) {
  if (!WriteImageHeader(image, file) || CloseBuffered(file) != 0) {
    ShowWriteFailed(out);
    remove(temp.c_str());
    exit(1);
  }
  if (rename(temp.c_str(), out.c_str()) != 0) {
    int error = errno;
    remove(temp.c_str());
    ShowRenameFailed(error, temp, out);
    exit(1);
  }
}

FILE* TForm2::CreateImageFile(DiscImage* image, const std::string& out, std::string* temp) {
  if (FileExists(out.c_str()) && AskOverwrite(out) != kIdOk) exit(1);
  *temp = out + ".new";
  FILE* file = OpenBuffered(temp->c_str(), "wb");
  if (!file) {
    ShowCannotCreate(out);
    exit(1);
  }
  image->file = file;
  return file;
}
