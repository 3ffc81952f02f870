// The progress window as the graphical job host: the stop question in both languages,
// the file name and counters, the cancel protocol, and closing it during a job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <deque>
#include <functional>

#include "cd_address.h"
#include "dispatch.h"
#include "image_builder.h"
#include "test_messages.h"
#include "message_catalogue.h"
#include "message_window.h"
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
  ProgressWindow form(TestMessages());
  Script script;
  for (int japanese : {1, 0}) {
    form.IsJapanese = japanese;
    script.shown.clear();
    form.AskStopConversion();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, japanese ? "変換を中断しますか？" : "Stop conversion?");
    EXPECT_EQ(script.shown[0].title, japanese ? "問い合わせ" : "QUERY");
    EXPECT_EQ(script.shown[0].buttons, MsgButtons::StopContinue);
  }
}

// The buttons of the stop question say what they do; Continue is the
// default, so Enter and Escape both go on.
TEST(ProgressWindow, StopQuestionButtons) {
  const char* lang = getenv("LANG");
  std::string saved = lang ? lang : "";
  struct Case {
    const char* lang;
    const char* stop;
    const char* go;
    int key;
    int expected;
  };
  const Case cases[] = {{"C", "&Stop", "&Continue", Qt::Key_Return, kIdCancel},
                        {"ja_JP.UTF-8", "中止(&S)", "続行(&C)", Qt::Key_Escape, kIdCancel},
                        {"C", "&Stop", "&Continue", Qt::Key_S, kIdOk}};
  for (const Case& c : cases) {
    setenv("LANG", c.lang, 1);
    QStringList labels;
    QString defaultLabel;
    // The box, once it is shown, is read and answered from the keyboard.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QMessageBox* box = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
      if (!box) return;
      poll.stop();
      for (QAbstractButton* b : box->buttons()) labels << b->text();
      defaultLabel = box->defaultButton() ? box->defaultButton()->text() : QString();
      // Shortcuts (Alt+S) reach only the active window; on a loaded machine
      // the box may not be active yet when it is first seen.
      QApplication::setActiveWindow(box);
      (void)QTest::qWaitForWindowActive(box, 2000);
      if (c.key == Qt::Key_S)
        QTest::keyClick(box, Qt::Key_S, Qt::AltModifier);
      else
        QTest::keyClick(box, Qt::Key(c.key));
    });
    poll.start();
    // A key that never arrives fails the case instead of leaving the box open.
    bool unanswered = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
          unanswered = true;
          b->done(QMessageBox::Cancel);
        }
    });
    watchdog.start(15000);
    MessageRequest question = CatalogueMessage(MessageId::StopConversion, false);
    question.buttons = MsgButtons::StopContinue;
    int answer = ShowInMessageBox(question);
    watchdog.stop();
    EXPECT_FALSE(unanswered) << c.lang << " " << c.key << ": the key did not reach the box";
    if (!unanswered) {
      EXPECT_EQ(answer, c.expected) << c.lang << " " << c.key;
    }
    EXPECT_TRUE(labels.contains(QString::fromUtf8(c.stop))) << labels.join(",").toStdString();
    EXPECT_TRUE(labels.contains(QString::fromUtf8(c.go))) << labels.join(",").toStdString();
    EXPECT_EQ(defaultLabel, QString::fromUtf8(c.go));
  }
  if (lang)
    setenv("LANG", saved.c_str(), 1);
  else
    unsetenv("LANG");
}

TEST(ProgressWindow, FileNameAndCounters) {
  ProgressWindow form(TestMessages());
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
  ProgressWindow form(TestMessages());
  Script script;
  EXPECT_FALSE(form.PumpAndConfirmStop()) << "nothing requested";
  QTest::mouseClick(form.cancelButton, Qt::LeftButton);
  EXPECT_TRUE(form.CancelRequested);
  script.answers = {kIdCancel};
  EXPECT_FALSE(form.PumpAndConfirmStop()) << "Cancel in the question goes on";
  EXPECT_FALSE(form.CancelRequested);
  form.show();
  QApplication::setActiveWindow(&form);
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.CancelRequested) << "Esc presses Cancel";
  script.answers = {kIdOk};
  EXPECT_TRUE(form.PumpAndConfirmStop());
  EXPECT_TRUE(form.CancelRequested) << "stays set after a confirmed stop";
  EXPECT_EQ(script.shown.size(), 2u);
}

// The close box plays Cancel: the window stays, the next poll asks, and the
// stop belongs to one file only.
TEST(ProgressWindow, CloseDuringConversion) {
  Script script;
  {
    ProgressWindow form(TestMessages());
    form.show();
    form.close();
    EXPECT_TRUE(script.shown.empty()) << "no conversion: no question";
  }
  ProgressWindow form(TestMessages());
  form.show();
  form.WritingOutput = true;
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.CancelRequested);
  EXPECT_TRUE(script.shown.empty()) << "asked at the next poll, as for Cancel";
  script.answers = {kIdCancel};
  EXPECT_FALSE(form.PumpAndConfirmStop());
  EXPECT_FALSE(form.CancelRequested) << "declined: the conversion goes on";
  form.close();
  script.answers = {kIdOk};
  EXPECT_TRUE(form.PumpAndConfirmStop());
  EXPECT_EQ(script.shown.size(), 2u);
  form.BeginFile();
  EXPECT_FALSE(form.PumpAndConfirmStop()) << "the next file is not stopped";
  EXPECT_EQ(script.shown.size(), 2u);
}

// A job that writes nothing (a verification) shows the window too: its
// close box asks as well, and the window stays until the job hides it.
TEST(ProgressWindow, CloseWhileAJobReads) {
  Script script;
  ProgressWindow form(TestMessages());
  form.ShowProgress();
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.CancelRequested);
  script.answers = {kIdCancel};
  EXPECT_FALSE(form.PumpAndConfirmStop());
  EXPECT_EQ(script.shown.size(), 1u);
  form.HideProgress();
  form.show();
  EXPECT_TRUE(form.close()) << "no job: the window closes";
}

// A window run ends with its summary: what became of the file and where
// its outputs went, or that nothing was written (a raw track declined).
TEST(ProgressWindow, RunSummary) {
  TempDir dir;
  Bytes plain = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""}});
  Append(&plain, NumberedBlocks(16, 24, 2048));
  WriteFileBytes(dir.File("plain.vzi"), plain);
  Bytes raw = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 3, 10102, ""}});
  Append(&raw, RawSectors(16, 24, 2));
  WriteFileBytes(dir.File("raw.vzi"), raw);

  for (int japanese : {0, 1}) {
    SCOPED_TRACE(japanese);
    ProgressWindow form(TestMessages());
    form.IsJapanese = japanese;
    Script script;
    ASSERT_TRUE(form.ConvertImageToTracks(dir.File("plain.vzi")));
    form.ShowRunSummary(RunSummary{1, 0, {}});
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text,
              japanese ? "1 ファイル: 完了 1、未処理 0、失敗 0\n書きこみ: " + dir.File("plain_01.iso")
                       : "1 file: 1 done, 0 skipped, 0 failed\nWrote " + dir.File("plain_01.iso"));
    EXPECT_EQ(script.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(script.shown[0].buttons, MsgButtons::Ok);
    std::filesystem::remove(dir.File("plain_01.iso"));
  }

  ProgressWindow form(TestMessages());
  form.IsJapanese = 0;
  Script script;
  script.answers = {kIdCancel};  // the raw track's warning
  EXPECT_FALSE(form.ConvertImageToTracks(dir.File("raw.vzi")));
  form.ShowRunSummary(RunSummary{0, 1, {}});
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[1].text, "1 file: 0 done, 1 skipped, 0 failed\nNothing was written");
  form.ShowRunSummary(RunSummary{0, 0, {dir.File("raw.vzi")}});
  EXPECT_EQ(script.shown.back().icon, MsgIcon::Error);
}

}  // namespace
