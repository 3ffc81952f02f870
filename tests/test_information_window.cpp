// The information window (-l): the report of an image, reports one after another,
// its failures, and its size and place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <memory>

#include "disc_image.h"
#include "image_report.h"
#include "report_window.h"
#include "test_messages.h"
#include "report_images.h"
#include "settings_file.h"
#include "test_files.h"

namespace {

// Checks the text made from a disc image and the window that shows it. ImageReportLines turns an
// opened image into lines; ReportWindow puts them in its view under the file's path, adds later
// reports below, and sends failures to the message handler. ViewerTest supplies a temporary
// folder, a settings file and a handler that records messages. The window takes its size and place
// from the settings when it is built and saves them when it is closed, so a test writes settings
// before building the window and reads them after close.
TEST(ImageReport, SingleTrackOf333000Blocks) {
  TempDir dir;
  Bytes header(512, 0);
  header[0] = 0;  // layout 0
  uint32_t total = 333000u * 2048;
  // The byte count goes in little-endian at offset 8. With layout 0 the file is just this header,
  // and the reader gets one track of 333000 blocks from the total divided by 2048.
  for (int i = 0; i < 4; i++) header[8 + i] = uint8_t(total >> (8 * i));
  memcpy(&header[140], "VZI V1.0", 8);
  memcpy(&header[12], "GAME", 4);
  WriteFileBytes(dir.File("g.vzi"), header);
  auto im = std::make_unique<DiscImage>();
  ASSERT_EQ(OpenImage(dir.File("g.vzi").c_str(), im.get()), 1);
  std::vector<std::string> lines = ImageReportLines(*im);
  CloseImage(im.get());
  // 333000 blocks are 4440 seconds, or 74:00:00, and the two seconds before block 0 make it
  // 74:02:00.
  const std::vector<std::string> expected = {
      "Description: GAME",
      "Last Track:  1",
      "Total MSF:   74:02:00",
      "",
      "  Track  Start LBN  Block Num  Post Gap  Type         Info",
      "  -----  ---------  ---------  --------  -----------  --------------------",
      "     01          0     333000         0  ISO (2048)   Uncompress",
      "  -----  ---------  ---------  --------  -----------  --------------------"};
  EXPECT_EQ(lines, expected);
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_unique<SettingsFile>(dir.File("VZIUtil.ini"));
    // Answering OK at once keeps a failing report from waiting on a dialog, and the recorded
    // requests let a test check text and title.
    SetMessageHandler([this](const MessageRequest& r) {
      shown.push_back(r);
      return kIdOk;
    });
  }
  void TearDown() override {
    // The handler from SetUp holds this, so it must be replaced before the fixture is destroyed.
    SetMessageHandler([](const MessageRequest&) { return kIdOk; });
  }
  // Declared before settings, so it is destroyed after it and the folder outlives the object that
  // uses the ini file.
  TempDir dir;
  std::unique_ptr<SettingsFile> settings;
  std::vector<MessageRequest> shown;
};

TEST_F(ViewerTest, ReportsFollowOneAnother) {
  std::string a = dir.File("a.vzi"), b = dir.File("b.vzi");
  ASSERT_TRUE(WriteReportImage(a,
                               {{kTrackData, 1000, nullptr},
                                {kTrackRaw, 500, nullptr},
                                {kTrackAudio, 300, "/m/one.mp3"},
                                {kTrackAudio, 200, "/m/two.wav"},
                                {kTrackAudio, 100, "/m/three"}},
                               "five tracks"));
  ASSERT_TRUE(WriteReportImage(b, {{kTrackData, 400, nullptr}}, "second"));
  ReportWindow viewer(settings.get(), TestMessages());
  viewer.ShowImageReport(a);
  viewer.ShowImageReport(b);
  QStringList lines = viewer.vzi_view->toPlainText().split('\n');
  // A report has seven fixed lines and one for each track: 7 + 5 = 12 and 7 + 1 = 8, with a path
  // line above each and one blank line between, 23 in all.
  ASSERT_EQ(lines.size(), 1 + 12 + 1 + 1 + 8) << "each report under its path, a blank line between";
  EXPECT_EQ(lines[0].toStdString(), a);
  EXPECT_EQ(lines[1], "Description: five tracks");
  EXPECT_EQ(lines[2], "Last Track:  5");
  // Starts add up from lengths and gaps: 1000 + 150 = 1150, 1150 + 500 + 150 = 1800, 1800 + 300 +
  // 1 = 2101, 2101 + 200 + 1 = 2302. The last track has no gap.
  EXPECT_EQ(lines[8], "     02       1150        500       150  RAW (2352)   Uncompress");
  EXPECT_EQ(lines[9], "     03       1800        300         1  DA  (2352)   one.wav");
  EXPECT_EQ(lines[11], "     05       2302        100         0  DA  (2352)   three.wav");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14].toStdString(), b);
  EXPECT_EQ(lines[15], "Description: second");
  EXPECT_TRUE(shown.empty());
}

TEST_F(ViewerTest, Failures) {
  ReportWindow viewer(settings.get(), TestMessages());
  viewer.ShowImageReport(dir.File("missing.vzi"));
  // 300 bytes are less than the 512 of a header and carry no signature, so the file opens but is
  // refused, with a text of its own.
  WriteFileBytes(dir.File("text.vzi"), Bytes(300, 'x'));
  viewer.ShowImageReport(dir.File("text.vzi"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Can't open " + dir.File("missing.vzi"));
  EXPECT_EQ(shown[0].title, "ERROR");
  EXPECT_EQ(shown[1].text, dir.File("text.vzi") + " is not VZI file");
  EXPECT_EQ(viewer.MessageText, shown[1].text);
  // A report that fails leaves nothing in the view, not even its path line.
  EXPECT_TRUE(viewer.vzi_view->toPlainText().isEmpty());
}

TEST_F(ViewerTest, Geometry) {
  settings->WriteInteger("SHOW_INFO", "WIDTH", 300);
  settings->WriteInteger("SHOW_INFO", "HEIGHT", 450);
  settings->WriteInteger("SHOW_INFO", "LEFT", -20);
  settings->WriteInteger("SHOW_INFO", "TOP", 40);
  ReportWindow viewer(settings.get(), TestMessages());
  EXPECT_GT(viewer.width(), 500) << "narrower than the design width: ignored";
  // The view is 16 pixels narrower than the window. The width wanted is 116 digits in the view's
  // font, or the screen's width if that is less.
  EXPECT_GE(viewer.width() - 16,
            std::min(QFontMetrics(viewer.vzi_view->font()).horizontalAdvance(QString(116, QLatin1Char('0'))),
                     QGuiApplication::primaryScreen()->availableGeometry().width() - 16))
      << "by default wide enough for -v's table with SHA-1, as far as the screen allows";
  EXPECT_EQ(viewer.height(), 450);
  EXPECT_EQ(viewer.y(), 40);
  EXPECT_EQ(viewer.windowTitle(), "VZI Infomation");
  EXPECT_EQ(viewer.okButton->text(), "&OK");
  viewer.show();
  viewer.resize(640, 480);
  // The resize reaches the child widgets through events, so these must run before their sizes are
  // checked.
  QApplication::processEvents();
  EXPECT_EQ(viewer.vzi_view->width(), 640 - 16);
  EXPECT_EQ(viewer.vzi_view->height(), 480 - 76);
  // The button is 80 wide and stays centred: (640 - 80) / 2 = 280.
  EXPECT_EQ(viewer.okButton->x(), (640 - 80) / 2);
  viewer.close();
  // The defaults given, 0 and true, differ from the expected values, so a key that close did not
  // save fails the test.
  EXPECT_EQ(settings->ReadInteger("SHOW_INFO", "WIDTH", 0), 640);
  EXPECT_FALSE(settings->ReadBool("SHOW_INFO", "MAXIMIZE", true));
}

// A report wider and longer than the view opens at its start, scrolled to
// the left; of several, the newest, with its path on the first line shown.
TEST_F(ViewerTest, OpensAtTheTopLeft) {
  std::string a = dir.File("a.vzi");
  // 120 letters and .wav are 124 bytes, still within the 127 a record can hold.
  std::string longName = "/m/" + std::string(120, 'n') + ".wav";
  ASSERT_TRUE(
      WriteReportImage(a, {{kTrackData, 1000, nullptr}, {kTrackAudio, 300, longName.c_str()}}, "wide"));
  ReportWindow viewer(settings.get(), TestMessages());
  for (int i = 0; i < 4; i++) viewer.ShowImageReport(a);
  viewer.show();
  QApplication::processEvents();
  QScrollBar* across = viewer.vzi_view->horizontalScrollBar();
  QScrollBar* down = viewer.vzi_view->verticalScrollBar();
  // Without something to scroll, both positions would be 0 whatever the window did, so the checks
  // below would prove nothing.
  ASSERT_GT(across->maximum(), 0) << "the report is wider than the view";
  ASSERT_GT(down->maximum(), 0) << "and longer";
  EXPECT_EQ(across->value(), 0);
  // Each report is 10 lines and a blank; the view cannot scroll past the end.
  EXPECT_EQ(down->value(), std::min(3 * 11, down->maximum())) << "the fourth report's first line on top";
  EXPECT_GT(down->value(), 0);
  // The path, seven fixed lines and two tracks make 10 lines, and a blank makes 11, so the fourth
  // report starts at block 33, counted from 0.
  EXPECT_EQ(viewer.vzi_view->document()->findBlockByNumber(3 * 11).text().toStdString(), a);
  viewer.close();
  ReportWindow one(settings.get(), TestMessages());
  one.ShowImageReport(a);
  one.show();
  QApplication::processEvents();
  EXPECT_EQ(one.vzi_view->verticalScrollBar()->value(), 0) << "one report: its start";
  one.close();
}

// A saved size or place that would leave part of the window off the screen
// (saved at another scale, or on a larger screen) is brought onto it; shown,
// the window widens over a smaller saved width to its longest line.
TEST_F(ViewerTest, FitsTheScreenAndItsColumns) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  settings->WriteInteger("SHOW_INFO", "WIDTH", area.width() - 1);
  // This place would leave all but 100 pixels of the window beyond the right edge, and the next
  // one does the same at the bottom.
  settings->WriteInteger("SHOW_INFO", "LEFT", area.width() - 100);
  settings->WriteInteger("SHOW_INFO", "TOP", area.height() - 100);
  {
    ReportWindow viewer(settings.get(), TestMessages());
    EXPECT_TRUE(area.contains(viewer.geometry()))
        << viewer.x() << "," << viewer.y() << " " << viewer.width() << "x" << viewer.height();
  }
  // 520 is above the 500 of the Geometry test but too narrow for the audio line, which has 54
  // characters before its name and 44 in it, 98 together.
  settings->WriteInteger("SHOW_INFO", "WIDTH", 520);
  settings->WriteInteger("SHOW_INFO", "LEFT", 0);
  settings->WriteInteger("SHOW_INFO", "TOP", 0);
  std::string a = dir.File("a.vzi"), name = "/m/" + std::string(40, 'n') + ".wav";
  ASSERT_TRUE(WriteReportImage(a, {{kTrackData, 1000, nullptr}, {kTrackAudio, 300, name.c_str()}}, "wide"));
  ReportWindow viewer(settings.get(), TestMessages());
  viewer.ShowImageReport(a);
  viewer.show();
  QApplication::processEvents();
  int widest = 0;
  for (const QString& line : viewer.vzi_view->toPlainText().split('\n'))
    widest = std::max(widest, QFontMetrics(viewer.vzi_view->font()).horizontalAdvance(line));
  ASSERT_LT(widest + 40, area.width()) << "the case needs a line the screen can show";
  // The viewport is measured, not the view, because the frame and a scroll bar take room from the
  // text.
  EXPECT_GE(viewer.vzi_view->viewport()->width(), widest);
  EXPECT_EQ(viewer.vzi_view->horizontalScrollBar()->maximum(), 0) << "every column in view";
  EXPECT_TRUE(area.contains(viewer.geometry()));
  viewer.close();
}

}  // namespace
