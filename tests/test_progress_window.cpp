#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <deque>
#include <functional>

#include "message_box.h"
#include "message_catalogue.h"
#include "progress_window.h"

namespace {

// Answers message boxes from a script and records what they showed.
struct Script {
  std::deque<int> answers;
  std::vector<MessageRequest> shown;
  Script() {
    SetMessageHandler([this](const MessageRequest& r) {
      shown.push_back(r);
      if (answers.empty()) return kIdOk;
      int a = answers.front();
      answers.pop_front();
      return a;
    });
  }
  ~Script() {
    SetMessageHandler([](const MessageRequest&) { return kIdOk; });
  }
};

// The question of the stop is the window's: in the terminal a second
// Ctrl-C while it waits confirms the stop.
TEST(ProgressWindow, StopQuestionInBothLanguages) {
  ProgressWindow form;
  Script script;
  for (int japanese : {1, 0}) {
    form.IsJapanese = japanese;
    script.shown.clear();
    form.AskStopConversion();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, japanese ? "変換を中断しますか？" : "Stop conversion?");
    EXPECT_EQ(script.shown[0].title, japanese ? "問い合わせ" : "QUERY");
    EXPECT_EQ(script.shown[0].buttons, MsgButtons::OkCancel);
  }
}

TEST(ProgressWindow, FileNameAndCounters) {
  ProgressWindow form;
  std::string p36(36, 'a'), p37 = "b" + p36;
  form.ShowFileName(p36);
  EXPECT_EQ(form.fileNameView->text().toStdString(), p36);
  form.ShowFileName(p37);
  EXPECT_EQ(form.fileNameView->text().toStdString(), ".." + p36);
  std::string utf8 = "/日本語のフォルダ/" + std::string(30, 'c');  // the cut falls inside a character
  form.ShowFileName(utf8);
  EXPECT_TRUE(QString::fromStdString(form.fileNameView->text().toStdString()).toUtf8().isValidUtf8());
  EXPECT_FALSE(form.fileNameView->text().contains(QChar::ReplacementCharacter));
  form.ShowTrackCounter(2, 5);
  form.ShowBlockCounter(16, 1000);
  EXPECT_EQ(form.trackView->text(), "2/5");
  EXPECT_EQ(form.blockView->text(), "   16 /  1000");
  form.ShowFraction(int64_t(5) << 31, int64_t(5) << 32);  // far beyond 32 bits
  EXPECT_EQ(form.progressBar->value(), form.progressBar->maximum() / 2);
  EXPECT_EQ(form.windowTitle(), "Converting Status");
  EXPECT_EQ(form.fileLabel->text(), "File :  ");
}

TEST(ProgressWindow, CancelProtocol) {
  ProgressWindow form;
  Script script;
  EXPECT_FALSE(form.PumpAndPoll()) << "nothing requested";
  QTest::mouseClick(form.cancelButton, Qt::LeftButton);
  EXPECT_TRUE(form.CancelRequested);
  script.answers = {kIdCancel};
  EXPECT_FALSE(form.PumpAndPoll()) << "Cancel in the question goes on";
  EXPECT_FALSE(form.CancelRequested);
  form.show();
  QApplication::setActiveWindow(&form);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.CancelRequested) << "Esc presses Cancel";
  script.answers = {kIdOk};
  EXPECT_TRUE(form.PumpAndPoll());
  EXPECT_TRUE(form.CancelRequested) << "stays set after a confirmed stop";
  EXPECT_EQ(script.shown.size(), 2u);
}

// The close box plays Cancel: the window stays, the next poll asks, and the
// stop belongs to one file only.
TEST(ProgressWindow, CloseDuringConversion) {
  Script script;
  {
    ProgressWindow form;
    form.show();
    form.close();
    EXPECT_TRUE(script.shown.empty()) << "no conversion: no question";
  }
  ProgressWindow form;
  form.show();
  form.Converting = true;
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.CancelRequested);
  EXPECT_TRUE(script.shown.empty()) << "asked at the next poll, as for Cancel";
  script.answers = {kIdCancel};
  EXPECT_FALSE(form.PumpAndPoll());
  EXPECT_FALSE(form.CancelRequested) << "declined: the conversion goes on";
  form.close();
  script.answers = {kIdOk};
  EXPECT_TRUE(form.PumpAndPoll());
  EXPECT_EQ(script.shown.size(), 2u);
  form.BeginFile();
  EXPECT_FALSE(form.PumpAndPoll()) << "the next file is not stopped";
  EXPECT_EQ(script.shown.size(), 2u);
}

}  // namespace
