// ReportWindow: the image information window, a resizable modal window with the
// text report of one or more VZI images. Without a display the report goes
// to standard output.
#pragma once

#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;
class MessageSink;
class SettingsFile;

class ReportWindow : public QDialog {
  Q_OBJECT

 public:
  // `messages`: where its messages go (the front end's).
  ReportWindow(SettingsFile* settings, MessageSink* messages, QWidget* parent = nullptr);

  QPlainTextEdit* vzi_view;
  QPushButton* okButton;

  int DesignWidth, DesignHeight;  // the size at creation: the minimum size
  int IsJapanese = 0;
  std::string MessageText;

  bool ShowImageReport(const std::string& path);  // false when the file is no readable image
  // Shows the window modally (nothing to show in the terminal front end).
  void ShowReportWindow();
  void AppendLine(const std::string& line);
  // Starts the report of another image: a blank line after the report
  // before it, then `firstLine` (the image's path).
  void BeginReport(const std::string& firstLine);

 protected:
  void changeEvent(class QEvent* event) override;        // minimise minimises the program
  void resizeEvent(class QResizeEvent* event) override;  // FormResize
  void closeEvent(class QCloseEvent* event) override;    // FormClose
  void showEvent(class QShowEvent* event) override;
  void done(int result) override;

 private:
  int newestReport_ = 0;  // the line the newest report begins on
  void ApplyLanguage();
  void RestoreGeometry();
  void SaveGeometry();
  int LongestLineWidth() const;  // in pixels of the view's font
  SettingsFile* settings_;
  MessageSink* messages_;
};
