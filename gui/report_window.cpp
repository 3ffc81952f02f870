#include "report_window.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "byte_io.h"
#include "disc_image.h"
#include "image_report.h"
#include "language.h"
#include "minimise.h"
#include "window_fonts.h"
#include "message_request.h"
#include "message_catalogue.h"
#include "settings_file.h"
#include "window_placement.h"
#include "text_encoding.h"

namespace {
const char* kSection = "SHOW_INFO";
}

ReportWindow::ReportWindow(SettingsFile* settings, MessageSink* messages, QWidget* parent)
    : QDialog(parent), settings_(settings), messages_(messages) {
  setWindowTitle(QString::fromUtf8("VZI 情報"));
  setFont(UiFont(kJapaneseFont));
  // Wide enough for -v's table of digests (about 120 columns of the fixed
  // font); a size the user gives it is kept.
  resize(500, 400);
  vzi_view = new QPlainTextEdit(this);
  vzi_view->setGeometry(8, 8, 476, 297);
  vzi_view->setReadOnly(true);
  vzi_view->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fixed = UiFont("ＭＳ ゴシック");
  fixed.setStyleHint(QFont::Monospace);
  fixed.setFixedPitch(true);
  vzi_view->setFont(fixed);
  okButton = new QPushButton(QString::fromUtf8("了解(&O)"), this);
  okButton->setGeometry(206, 336, 80, 25);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  ApplyLanguage();
  DesignWidth = width();
  DesignHeight = height();
  setMinimumSize(DesignWidth, DesignHeight);
  resize(std::max(DesignWidth,
                  QFontMetrics(vzi_view->font()).horizontalAdvance(QString(120, QLatin1Char('0'))) + 48),
         std::max(DesignHeight, 480));
  RestoreGeometry();
}

void ReportWindow::ApplyLanguage() {
  if (UserIsJapanese()) {
    IsJapanese = 1;
    return;
  }
  setFont(UiFont(kEnglishFont));
  vzi_view->setFont(vzi_view->font());  // the view keeps its own font
  setWindowTitle(QStringLiteral("VZI Infomation"));
  okButton->setText(QStringLiteral("&OK"));
  IsJapanese = 0;
}

void ReportWindow::RestoreGeometry() {
  RestorePlacement(this, *settings_, kSection, DesignWidth, DesignHeight);
}

void ReportWindow::SaveGeometry() {
  SavePlacement(this, settings_, kSection);
}

void ReportWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  int w = width(), h = height();
  vzi_view->setGeometry(8, 8, w - 16, h - 76);
  okButton->move((w - okButton->width()) / 2, h - okButton->height() - 16);
}

// Appending leaves the cursor at the end of the last, longest line: the view
// would open scrolled to the right and down. A report is read from its
// start, and the newest one is what the window was opened for: it opens
// with that report's first line at the top, scrolled to the left. A window
// without a place of its own opens centred on its parent (or the screen).
void ReportWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Wide enough for the longest line (the table's last column), also over a
  // smaller saved size, as far as the screen allows.
  int needed = LongestLineWidth() + width() - vzi_view->viewport()->width() + 8;
  if (needed > width()) resize(needed, height());
  if (settings_->ReadInteger(kSection, "LEFT", -1) < 0) {
    QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area = over ? over->geometry() : screen() ? screen()->availableGeometry() : QRect();
    if (area.isValid()) move(area.center() - rect().center());
  }
  FitToScreen(this);
  vzi_view->setTextCursor(QTextCursor(vzi_view->document()->findBlockByNumber(newestReport_)));
  vzi_view->horizontalScrollBar()->setValue(0);
  vzi_view->verticalScrollBar()->setValue(newestReport_);  // counted in lines: no line wraps
}

int ReportWindow::LongestLineWidth() const {
  QFontMetrics metrics(vzi_view->font());
  int widest = 0;
  for (QTextBlock b = vzi_view->document()->begin(); b.isValid(); b = b.next())
    widest = std::max(widest, metrics.horizontalAdvance(b.text()));
  return widest;
}

void ReportWindow::BeginReport(const std::string& firstLine) {
  if (!vzi_view->document()->isEmpty()) AppendLine("");
  newestReport_ = vzi_view->document()->isEmpty() ? 0 : vzi_view->document()->blockCount();
  AppendLine(firstLine);
}

void ReportWindow::closeEvent(QCloseEvent* event) {
  SaveGeometry();
  QDialog::closeEvent(event);
}

void ReportWindow::done(int result) {
  if (isVisible()) SaveGeometry();
  QDialog::done(result);
}

void ReportWindow::AppendLine(const std::string& line) {
  vzi_view->appendPlainText(QString::fromStdString(ShownText(line)));
}

bool ReportWindow::ShowImageReport(const std::string& path) {
  std::vector<std::string> lines;
  MessageRequest failure;
  if (!ReadImageReport(path, IsJapanese != 0, &lines, &failure)) {
    MessageText = failure.text;
    ShowMessage(*messages_, failure);
    return false;
  }
  BeginReport(path);
  for (const std::string& line : lines) AppendLine(line);
  return true;
}

void ReportWindow::ShowReportWindow() {
  exec();
}

void ReportWindow::changeEvent(QEvent* event) {
  MinimiseWithApplication(this, event);
  QDialog::changeEvent(event);
}
