// The track list editor window: rows and captions, which buttons are enabled, moves
// and deletions, the edit mode that keeps data tracks, drops, sorting and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "cd_address.h"
#include "disc_image.h"
#include "image_builder.h"
#include "test_messages.h"
#include "settings_file.h"
#include "test_files.h"
#include "track_list.h"
#include "track_list_editor.h"
#include "window_checks.h"

namespace {

// The length is given in CD audio sectors of 2352 bytes: 10 sectors ask PcmWav for 23520 bytes.
void WriteWav(const std::string& path, uint32_t sectors) {
  WriteFileBytes(path, PcmWav(sectors * 2352));
}

// Answers the next file dialog that opens modally with `answer`.
void AnswerFileDialog(std::function<void(QFileDialog*)> answer) {
  // The timer fires inside the dialog's own event loop, so this has to be called before the action
  // that opens the dialog, which does not return until the dialog closes. If no file dialog is the
  // active modal window after 10 ms, the call arms itself again with the same answer and keeps
  // polling until one appears.
  QTimer::singleShot(10, [answer] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
      answer(d);
    else
      AnswerFileDialog(answer);
  });
}

// Every test edits one DiscImage through a TrackListEditor that holds a pointer to it, so a click
// in the window can be checked both in the rows and in image->trackCount. Messages do not open a
// box: the handler stores their text in shown and answers at once.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings live in the test's own folder, so a saved window size does not reach the next
    // test.
    settings = std::make_unique<SettingsFile>(dir.File("VZIUtil.ini"));
    InitImage(image.get());
    image->path = "/out/disc.vzi";
    // Answering OK means that a question, such as the one asked on closing with edits, is
    // confirmed unless a test installs another handler.
    SetMessageHandler([this](const MessageRequest& r) {
      shown.push_back(r.text);
      return kIdOk;
    });
  }
  void TearDown() override {
    // The handler from SetUp captures this fixture, which is gone after the test, so one that
    // captures nothing takes its place.
    SetMessageHandler([](const MessageRequest&) { return kIdOk; });
  }
  // n WAV tracks a0.wav, a1.wav, ... of 10 sectors each, loaded into a new editor.
  std::unique_ptr<TrackListEditor> Editor(int n) {
    // Tracks are appended to whatever the image already holds. A test that wants a data track in
    // row 0 adds it before calling this, and one that wants a fresh list calls InitImage first.
    for (int i = 0; i < n; i++) {
      std::string p = dir.File("a" + std::to_string(i) + ".wav");
      // A second editor in the same test reuses the files already written.
      if (!std::filesystem::exists(p)) WriteWav(p, 10);
      EXPECT_EQ(AddTrackFile(image.get(), p.c_str()), 1);
    }
    auto e = std::make_unique<TrackListEditor>(settings.get(), TestMessages());
    e->LoadTrackList(image.get());
    return e;
  }
  std::string Row(TrackListEditor& e, int r) { return e.track_view->topLevelItem(r)->text(0).toStdString(); }
  // Old selections are cleared first, so exactly the given rows end up selected. The selection
  // change is also what brings the buttons' enabled state up to date.
  void Select(TrackListEditor& e, std::initializer_list<int> rows) {
    e.track_view->clearSelection();
    for (int r : rows) e.track_view->topLevelItem(r)->setSelected(true);
  }
  // Declared first, so the folder exists before the settings file in it is opened and is removed
  // after the settings object is destroyed.
  TempDir dir;
  std::unique_ptr<SettingsFile> settings;
  std::unique_ptr<DiscImage> image = std::make_unique<DiscImage>();
  // Message texts in the order they came. Tests with several phases clear it between them.
  std::vector<std::string> shown;
};

TEST_F(EditorTest, RowsAndCaptions) {
  auto e = Editor(3);
  ASSERT_EQ(e->track_view->topLevelItemCount(), 3);
  EXPECT_EQ(Row(*e, 1), "a1.wav");
  EXPECT_EQ(e->track_view->topLevelItem(1)->text(1), "DA");
  // Numbers are padded with spaces on the left to six characters, so 11 is compared as four spaces
  // and two digits.
  EXPECT_EQ(e->track_view->topLevelItem(1)->text(2), "    11");
  EXPECT_EQ(e->track_view->topLevelItem(1)->text(3), "    21");
  EXPECT_EQ(e->output_file_edit->text(), "/out/disc.vzi");
  EXPECT_EQ(e->windowTitle(), "Track Edit");
  EXPECT_EQ(e->execute->text(), "E&XEC");
  EXPECT_EQ(e->track_view->headerItem()->text(0), "Filename");
  // The input folder follows the WAV files' folder, with a slash at the end, and not the folder of
  // the output path, which is /out here.
  EXPECT_EQ(e->inputFolder, dir.path() + "/");
}

TEST_F(EditorTest, EnablingTable) {
  auto e = Editor(3);
  // Nothing is selected yet, so the buttons that act on a row are off, while EXEC and SORT depend
  // only on the list.
  EXPECT_FALSE(e->up->isEnabled());
  EXPECT_FALSE(e->down->isEnabled());
  EXPECT_FALSE(e->del->isEnabled());
  EXPECT_TRUE(e->execute->isEnabled());
  EXPECT_TRUE(e->sort->isEnabled());
  Select(*e, {0});
  EXPECT_FALSE(e->up->isEnabled());
  EXPECT_TRUE(e->down->isEnabled());
  Select(*e, {2});
  EXPECT_TRUE(e->up->isEnabled());
  EXPECT_FALSE(e->down->isEnabled());
  EXPECT_TRUE(e->del->isEnabled());
  Select(*e, {1});
  EXPECT_TRUE(e->up->isEnabled() && e->down->isEnabled() && e->del->isEnabled());
  // Without this reset the second editor would show four tracks, not one.
  InitImage(image.get());
  auto one = Editor(1);
  Select(*one, {0});
  EXPECT_TRUE(one->down->isEnabled()) << "one row: the rule of row 0";
  EXPECT_FALSE(one->sort->isEnabled());
}

TEST_F(EditorTest, UpAndDelete) {
  auto e = Editor(5);
  // Moving row 3 up turns a0 a1 a2 a3 a4 into a0 a1 a3 a2 a4, and the selection follows a3 to row
  // 2.
  Select(*e, {3});
  QTest::mouseClick(e->up, Qt::LeftButton);
  EXPECT_EQ(Row(*e, 2), "a3.wav");
  EXPECT_EQ(Row(*e, 3), "a2.wav");
  EXPECT_TRUE(e->track_view->topLevelItem(2)->isSelected());
  // The displaced track's row must be rewritten too. Its text is compared with one made afresh
  // from the image.
  EXPECT_EQ(e->track_view->topLevelItem(3)->text(2).toStdString(), TrackListEditor::RowTexts(*image, 3)[2]);
  // Rows 1 and 3 are now a1 and a2, so deleting them leaves a0 a3 a4. The two rows are not
  // adjacent, and removing the first shifts the second.
  Select(*e, {1, 3});
  QTest::mouseClick(e->del, Qt::LeftButton);
  ASSERT_EQ(e->track_view->topLevelItemCount(), 3);
  EXPECT_EQ(image->trackCount, 3);
  for (int r = 0; r < 3; r++) EXPECT_EQ(Row(*e, r), TrackListEditor::RowTexts(*image, r)[0]);
  EXPECT_EQ(Row(*e, 1), "a3.wav");
}

// Each job sets the whole state it needs: editing an image, then packing in
// the same run, gives the packing its output box again.
TEST_F(EditorTest, EachJobSetsItsMode) {
  auto e = Editor(1);
  // SetEditMode also switches the output box and its button, whereas other tests assign EditMode
  // directly when only the delete, drop, move or sort rules matter.
  e->SetEditMode(1);
  EXPECT_FALSE(e->output_file_edit->isEnabled());
  EXPECT_FALSE(e->change_output->isEnabled());
  e->SetEditMode(0);
  EXPECT_EQ(e->EditMode, 0);
  EXPECT_TRUE(e->output_file_edit->isEnabled());
  EXPECT_TRUE(e->change_output->isEnabled());
}

TEST_F(EditorTest, EditModeKeepsDataTracks) {
  std::string iso = dir.File("d.iso");
  // Twenty whole blocks of 2048 bytes, a size that is accepted as a data track image.
  WriteFileBytes(iso, Bytes(2048 * 20, 0));
  ASSERT_EQ(AddTrackFile(image.get(), iso.c_str()), 1);
  auto e = Editor(2);
  e->EditMode = 1;
  // The selection mixes the data track in row 0 with a0.wav in row 1. Only a0.wav goes, one
  // message covers the data track, and a1.wav moves up into row 1.
  Select(*e, {0, 1});
  e->delClick();
  EXPECT_EQ(shown, std::vector<std::string>{"In the VZI track edit mode, can't delete DATA track"});
  EXPECT_EQ(image->trackCount, 2);
  EXPECT_EQ(Row(*e, 1), "a1.wav");
  EXPECT_TRUE(e->track_view->topLevelItem(1)->isSelected())
      << "the row after the deleted one, not the data row";
  EXPECT_FALSE(e->track_view->topLevelItem(0)->isSelected());
  shown.clear();
  // A refused file does not end the drop: the ISO is turned away and a0.wav after it is still
  // added, which takes the count from 2 to 3.
  e->DropDst1FileDrop({iso, dir.File("a0.wav")});
  EXPECT_EQ(shown, std::vector<std::string>{"In the VZI track edit mode, can't add DATA track\n\n" + iso})
      << "the refusal names the dropped file";
  EXPECT_EQ(image->trackCount, 3);
}

// In edit mode a data track's blocks are stored for its address: moves that
// would change it are not offered (and refused if asked for), and sorting
// keeps it in place.
TEST_F(EditorTest, EditModeKeepsDataAddresses) {
  WriteFileBytes(dir.File("z.bin"), Bytes(2048 * 20, 0));
  for (const char* n : {"z.bin", "b.wav", "a.wav", "c.wav"}) {
    // The third character tells the WAV names from z.bin ('w' against 'b'), so the data file
    // written above is not overwritten.
    if (n[2] == 'w') WriteWav(dir.File(n), 10);
    ASSERT_EQ(AddTrackFile(image.get(), dir.File(n).c_str()), 1);
  }
  // Zero new tracks: the editor just loads the four added above.
  auto e = Editor(0);
  e->EditMode = 1;
  // Row 0 is the data track and may not move at all. Row 1 may not go up, because that would push
  // z.bin off address 0. Row 2 is free both ways, and row 3 has nothing below it.
  const struct {
    int row;
    bool up, down;
  } table[] = {{0, false, false}, {1, false, true}, {2, true, true}, {3, true, false}};
  for (const auto& t : table) {
    Select(*e, {t.row});
    EXPECT_EQ(e->up->isEnabled(), t.up) << "row " << t.row;
    EXPECT_EQ(e->down->isEnabled(), t.down) << "row " << t.row;
  }
  Select(*e, {1});
  // False means up. The button is off for this row, so the method is called directly to show that
  // it refuses by itself as well.
  e->moveClick(false);
  EXPECT_EQ(shown,
            std::vector<std::string>{
                "In the VZI track edit mode, can't move a track so that a DATA track's address changes"});
  EXPECT_EQ(Row(*e, 0), "z.bin");
  EXPECT_EQ(image->tracks[0].start, 0);
  // Only the audio tracks are ordered, b a c becoming a b c behind the data track.
  e->sortClick();
  const char* sorted[] = {"z.bin", "a.wav", "b.wav", "c.wav"};
  for (int r = 0; r < 4; r++) EXPECT_EQ(Row(*e, r), sorted[r]);
  EXPECT_EQ(image->tracks[0].start, 0);
  e->EditMode = 0;  // packing new files: every move is offered
  // Selecting again makes the buttons follow the new mode, since assigning EditMode alone does not
  // touch them.
  Select(*e, {1});
  EXPECT_TRUE(e->up->isEnabled());
  // Without edit mode the data track is sorted by name like the others, so z.bin goes last.
  e->sortClick();
  EXPECT_EQ(Row(*e, 3), "z.bin");
}

// Two tracks that would share sectors are named, and the list stays open.
TEST_F(EditorTest, ExecuteRefusesOverlappingTracks) {
  auto e = Editor(3);
  // Track 02 is 10 sectors long, so a start 5 sectors after its own puts the first half of track
  // 03 inside it.
  image->tracks[2].start = image->tracks[1].start + 5;  // as an image's own start can place it
  e->executeClick();
  ASSERT_EQ(shown.size(), 1u);
  // Only the first line is compared here. Track numbers in the message count from 1, so tracks[1]
  // and tracks[2] are 02 and 03.
  EXPECT_EQ(shown[0].substr(0, shown[0].find('\n')),
            "Tracks 02 (a1.wav) and 03 (a2.wav) would overlap on the disc");
  EXPECT_NE(shown[0].find("move the data track up"), std::string::npos)
      << "and says what to do: " << shown[0];
  EXPECT_NE(e->result(), 1);
  EXPECT_EQ(image->path, "/out/disc.vzi");
  // A start exactly 10 sectors on is the first free one: tracks may touch but not share a sector.
  image->tracks[2].start = image->tracks[1].start + 10;
  e->executeClick();
  EXPECT_EQ(e->result(), 1);
}

TEST_F(EditorTest, SeventyTracksByDialogAndByDrop) {
  std::vector<std::string> five;
  for (int i = 0; i < 5; i++) {
    five.push_back(dir.File("n" + std::to_string(i) + ".wav"));
    WriteWav(five.back(), 5);
  }
  // With 68 tracks there is room for two more of the five: n0 and n1 fit, and n2 is the first to
  // fail.
  auto e = Editor(68);
  e->AddFiles(five);
  EXPECT_EQ(image->trackCount, 70);
  EXPECT_EQ(shown.size(), 1u) << "the third fails and the last two are not tried";
  EXPECT_EQ(shown[0], "Failed in the addition to track list of " + five[2] +
                          "\n\nA track list holds at most 70 tracks");
  // The window is not shown in this test, so the refresh that turns ADD off for a full list is
  // called by hand.
  e->FormShow();
  EXPECT_FALSE(e->add->isEnabled());
  Select(*e, {69});
  e->delClick();
  EXPECT_TRUE(e->add->isEnabled());

  InitImage(image.get());
  shown.clear();
  auto d = Editor(68);
  // Dropping goes on after a failure, unlike AddFiles, so n2, n3 and n4 each give a message.
  d->DropDst1FileDrop(five);
  EXPECT_EQ(image->trackCount, 70);
  EXPECT_EQ(shown.size(), 3u) << "every dropped file is tried";

  // Packing: a file that is no track says so.
  InitImage(image.get());
  shown.clear();
  auto p = Editor(1);
  // A hundred bytes of text are no audio and no whole number of blocks of any accepted size.
  WriteFileBytes(dir.File("notes.txt"), Bytes(100, 'x'));
  p->DropDst1FileDrop({dir.File("notes.txt")});
  EXPECT_EQ(shown,
            std::vector<std::string>{"Failed in the addition to track list of " + dir.File("notes.txt") +
                                     "\n\nnotes.txt is neither an audio file (WAV or MP3) nor a track "
                                     "image of 2048, 2336 or 2352-byte blocks"});
}

TEST_F(EditorTest, DropEventFromTheFileManager) {
  auto e = Editor(1);
  e->show();
  // The drag events keep only a pointer to this object, so it has to outlive both of them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("a0.wav")))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Item views take drag and drop events on their viewport, not on the outer widget.
  QApplication::sendEvent(e->track_view->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted()) << "file URLs are welcome";
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(e->track_view->viewport(), &drop);
  // The dropped file is already in the list as row 0, and the same file may be added twice.
  EXPECT_EQ(image->trackCount, 2);
  EXPECT_EQ(e->track_view->topLevelItemCount(), 2);
}

TEST_F(EditorTest, SortExecuteAndPlacement) {
  for (const char* n : {"b.wav", "A.wav", "c.wav"}) WriteWav(dir.File(n), 3);
  for (const char* n : {"b.wav", "A.wav", "c.wav"}) AddTrackFile(image.get(), dir.File(n).c_str());
  // The sizes are stored before the editor is built because its constructor reads them. Width and
  // height are judged separately: 300 is below the design width of 532 and is dropped, while 400
  // is used.
  settings->WriteInteger("TRACK_SETUP", "WIDTH", 300);
  settings->WriteInteger("TRACK_SETUP", "HEIGHT", 400);
  auto e = std::make_unique<TrackListEditor>(settings.get(), TestMessages());
  EXPECT_EQ(e->width(), 532) << "narrower than the design: ignored";
  EXPECT_EQ(e->height(), 400);
  e->LoadTrackList(image.get());
  e->sortClick();
  EXPECT_EQ(Row(*e, 0), "A.wav");
  e->show();
  int column0 = e->track_view->columnWidth(0), listWidth = e->track_view->width(), upLeft = e->up->x();
  // The extra 100 pixels all go to the list and within it to the file name column, while the
  // buttons to its right keep their size and move along.
  e->resize(e->width() + 100, e->height());
  QApplication::processEvents();
  EXPECT_EQ(e->track_view->width(), listWidth + 100);
  EXPECT_EQ(e->track_view->columnWidth(0), column0 + 100);
  EXPECT_EQ(e->up->x(), upLeft + 100);
  int execFromBottom = e->height() - e->execute->y();
  e->resize(e->width(), e->height() + 150);
  QApplication::processEvents();
  EXPECT_EQ(e->height() - e->execute->y(), execFromBottom) << "EXEC stays at the foot of the window";
  // A typed path reaches the image only through EXEC, which copies the box into image->path.
  e->output_file_edit->setText("/elsewhere/new.vzi");
  e->executeClick();
  EXPECT_EQ(e->result(), 1);
  EXPECT_EQ(image->path, "/elsewhere/new.vzi");
  // EXEC also stores the window size: 532 plus the 100 added above.
  EXPECT_EQ(settings->ReadInteger("TRACK_SETUP", "WIDTH", 0), 632);
  // The default is true, so reading false proves that the key was written.
  EXPECT_FALSE(settings->ReadBool("TRACK_SETUP", "MAXIMIZE", true));
}

// The keyboard: a pressed UP or DEL hands the focus to the list, never to
// the next button (which was ADD or EXEC); Enter runs only a focused button;
// Delete deletes; Esc cancels.
TEST_F(EditorTest, KeyboardAndFocus) {
  auto e = Editor(5);
  e->show();
  // Focus and key checks need an active window, otherwise focusWidget() would not name the list.
  QApplication::setActiveWindow(e.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
  Select(*e, {1});
  e->up->setFocus();
  QTest::mouseClick(e->up, Qt::LeftButton);
  EXPECT_EQ(Row(*e, 0), "a1.wav");
  EXPECT_TRUE(e->track_view->topLevelItem(0)->isSelected()) << "the moved track stays selected";
  EXPECT_EQ(QApplication::focusWidget(), e->track_view);
  // The arrow key starts from the current item, not from the selection, so this shows that both
  // moved to row 0 with the track.
  QTest::keyClick(e->track_view, Qt::Key_Down);
  EXPECT_EQ(e->track_view->currentItem(), e->track_view->topLevelItem(1))
      << "the keys go on from the moved track";

  Select(*e, {3});
  e->del->setFocus();
  QTest::mouseClick(e->del, Qt::LeftButton);
  EXPECT_EQ(image->trackCount, 4);
  EXPECT_EQ(QApplication::focusWidget(), e->track_view);
  QTest::keyClick(e->track_view, Qt::Key_Return);
  EXPECT_TRUE(e->isVisible()) << "Enter in the list does not execute";
  EXPECT_NE(e->result(), 1);

  Select(*e, {0});
  QTest::keyClick(e->track_view, Qt::Key_Delete);
  EXPECT_EQ(image->trackCount, 3);
  EXPECT_EQ(Row(*e, 0), "a0.wav");

  e->add->setFocus();
  // The answer is armed before the key press, because the key press returns only after the dialog
  // has closed.
  AnswerFileDialog([](QFileDialog* d) { d->reject(); });
  QTest::keyClick(e->add, Qt::Key_Return);  // the focused button is pressed
  EXPECT_TRUE(e->isVisible());
  // If closing asks about the edits made above, the fixture's handler says OK.
  QTest::keyClick(e->track_view, Qt::Key_Escape);
  EXPECT_FALSE(e->isVisible());
  EXPECT_EQ(e->result(), 0) << "Esc cancels";

  e->show();
  e->execute->setFocus();
  QTest::keyClick(e->execute, Qt::Key_Return);
  EXPECT_EQ(e->result(), 1) << "EXEC runs when it is pressed";
}

// Delete keeps the data tracks of an edited image, as DEL does.
TEST_F(EditorTest, DeleteKeyInEditMode) {
  std::string iso = dir.File("d.iso");
  WriteFileBytes(iso, Bytes(2048 * 20, 0));
  ASSERT_EQ(AddTrackFile(image.get(), iso.c_str()), 1);
  auto e = Editor(1);
  e->SetEditMode(1);
  Select(*e, {0});
  EXPECT_FALSE(e->del->isEnabled()) << "only a data track selected: DEL is off";
  QTest::keyClick(e->track_view, Qt::Key_Delete);
  EXPECT_TRUE(shown.empty()) << "and Delete does nothing";
  EXPECT_EQ(image->trackCount, 2);
  // One audio track in the selection is enough to turn DEL on, even with the data track selected
  // beside it.
  Select(*e, {0, 1});
  EXPECT_TRUE(e->del->isEnabled());
  Select(*e, {1});
  QTest::keyClick(e->track_view, Qt::Key_Delete);
  EXPECT_EQ(image->trackCount, 1);
}

// Edit mode: the data track's row names the image it comes from; a file
// that is no track at all is said to be no audio file; after Delete the
// next row is selected, so Delete goes on.
TEST_F(EditorTest, EditModeRowsAndRefusals) {
  Bytes vzi = MultiTrackImage({{0x41, MsfFromBlock(16), 16, 40, 0, 10102, ""}});
  Append(&vzi, Bytes(24 * 2048, 0));
  WriteFileBytes(dir.File("game.vzi"), vzi);
  ASSERT_EQ(OpenImage(dir.File("game.vzi").c_str(), image.get()), 1);
  CloseImage(image.get());
  // The path is set once the image is closed again. The data track has no file name of its own, so
  // its row shows the name from this path.
  image->path = dir.File("game.vzi");
  auto e = Editor(3);
  e->SetEditMode(1);
  EXPECT_EQ(Row(*e, 0), "game.vzi") << "the data track's source";
  WriteFileBytes(dir.File("notes.txt"), Bytes(100, 'x'));
  e->DropDst1FileDrop({dir.File("notes.txt")});
  // The text differs from the one given when packing: track images are not mentioned, since edit
  // mode takes audio files only.
  EXPECT_EQ(shown, std::vector<std::string>{dir.File("notes.txt") + " is not an audio file (WAV or MP3)"});
  shown.clear();
  Select(*e, {1});
  QTest::keyClick(e->track_view, Qt::Key_Delete);
  EXPECT_EQ(Row(*e, 1), "a1.wav");
  EXPECT_TRUE(e->track_view->topLevelItem(1)->isSelected()) << "the next row is selected";
  // No row is selected by hand between the two key presses. The list goes from game, a0, a1, a2 to
  // game, a1, a2 and then to game, a2.
  QTest::keyClick(e->track_view, Qt::Key_Delete);
  EXPECT_EQ(image->trackCount, 2);
  EXPECT_TRUE(e->track_view->topLevelItem(1)->isSelected()) << "the last row, once the next is gone";
}

// Closing without EXEC after edits asks first; declined, the window stays.
// Without edits it closes at once.
TEST_F(EditorTest, ClosingWithEditsAsks) {
  auto e = Editor(3);
  e->show();
  e->close();
  EXPECT_FALSE(e->isVisible());
  EXPECT_TRUE(shown.empty()) << "nothing changed: nothing asked";
  // Loading the list again starts a new session with no edits counted, so only the move below
  // makes closing ask.
  e->LoadTrackList(image.get());
  e->show();
  Select(*e, {2});
  e->moveClick(false);
  SetMessageHandler([this](const MessageRequest& r) {
    shown.push_back(r.text);
    return kIdCancel;
  });
  e->close();
  EXPECT_TRUE(e->isVisible()) << "declined: the edits stay";
  EXPECT_EQ(shown, std::vector<std::string>{"Close and throw away the changes to the track list?"});
  SetMessageHandler([](const MessageRequest&) { return kIdOk; });
  // Esc goes through the same question as closing the window. With OK as the answer the window
  // closes, but the result is still not the 1 that EXEC gives.
  QTest::keyClick(e->track_view, Qt::Key_Escape);
  EXPECT_FALSE(e->isVisible());
  EXPECT_NE(e->result(), 1);
}

// Every button has its Alt letter, none twice, in both languages; Tab goes
// through the buttons as they stand on screen; rows leave room below the
// letters (underscores show).
TEST_F(EditorTest, AcceleratorsTabOrderAndRows) {
  for (const char* lang : {"C", "ja_JP.UTF-8"}) {
    // The language is set before the editor is made, and each round builds a new one, so that its
    // captions come out in that language.
    setenv("LC_ALL", lang, 1);
    auto e = Editor(3);
    std::set<QString> letters;
    for (QPushButton* b : {e->up, e->down, e->add, e->del, e->sort, e->execute, e->change_output}) {
      // Qt reads the letter after the & in the caption and returns it as an Alt shortcut, empty if
      // there is none.
      QString mnemonic = QKeySequence::mnemonic(b->text()).toString();
      EXPECT_FALSE(mnemonic.isEmpty()) << lang << " " << b->text().toStdString();
      // insert() reports false in second when the shortcut is already in the set, which means two
      // buttons share a letter.
      EXPECT_TRUE(letters.insert(mnemonic).second) << lang << " twice: " << mnemonic.toStdString();
    }
    e->show();
    QApplication::setActiveWindow(e.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
    // Tab skips disabled buttons. The middle row of three leaves none of them off.
    Select(*e, {1});  // every button enabled
    e->track_view->setFocus();
    for (QWidget* next : std::vector<QWidget*>{e->up, e->down, e->add, e->del, e->sort, e->execute,
                                               e->output_file_edit, e->change_output}) {
      // Each key goes to the widget that has the focus now, so the loop walks the whole chain from
      // the list onwards.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), next) << lang;
    }
    QRect row = e->track_view->visualItemRect(e->track_view->topLevelItem(0));
    EXPECT_GE(row.height(), QFontMetrics(e->track_view->font()).lineSpacing() + 4) << lang;
    e->close();
    // Editor() appends, so the next language needs an empty image to get three rows again.
    image = std::make_unique<DiscImage>();
    InitImage(image.get());
  }
  unsetenv("LC_ALL");
}

// ADD opens in the image's folder each time, also for an image whose data
// tracks name no file, with each filter's patterns named once; Refer is a
// save dialog in which a new name is typed.
TEST_F(EditorTest, FileDialogs) {
  std::string iso = dir.File("d.iso");
  WriteFileBytes(iso, Bytes(2048 * 20, 0));
  ASSERT_EQ(AddTrackFile(image.get(), iso.c_str()), 1);
  // With no source path to take a folder from, the dialog has to fall back on the folder of
  // image->path.
  image->tracks[0].sourcePath.clear();  // as an existing image's data track
  std::string out = dir.File("disc.vzi");
  image->path = out.c_str();
  auto e = Editor(0);
  e->show();
  for (int round = 0; round < 2; round++) {
    QString folder;
    QStringList filters;
    QString chosenFilter;
    // The dialog exists only while addClick() runs, so its state is copied out here. Capturing by
    // reference works because the locals live until addClick() returns.
    AnswerFileDialog([&](QFileDialog* d) {
      folder = d->directory().absolutePath();
      filters = d->nameFilters();
      chosenFilter = d->selectedNameFilter();
      d->reject();
    });
    e->addClick();
    EXPECT_EQ(folder.toStdString(), dir.path()) << "round " << round;
    EXPECT_EQ(filters.join(" | ").toStdString(),
              "All file (*.*) | Track image (*.ISO *.XA *.IMG) | Sound file (*.WAV *.MP3)");
    EXPECT_EQ(chosenFilter.toStdString(), "Sound file (*.WAV *.MP3)");
  }

  // Starts as the opposite mode, so the check below can pass only if the dialog was really seen.
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  AnswerFileDialog([&](QFileDialog* d) {
    mode = d->acceptMode();
    d->selectFile("fresh");  // typed: no such file yet
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(d)->accept();
  });
  e->change_outputClick();
  EXPECT_EQ(mode, QFileDialog::AcceptSave);
  // The name was typed without an extension: .vzi is added, and the folder is that of the present
  // output path.
  EXPECT_EQ(e->output_file_edit->text().toStdString(), dir.File("fresh.vzi"));
}

// The output label's caption fits beside the output box in both languages.
TEST_F(EditorTest, OutputLabelFits) {
  for (const char* language : kBothLanguages) {
    // The scope is entered before the editor is built and, being declared first, is left only
    // after the editor is destroyed.
    LanguageScope scope(language);
    auto e = std::make_unique<TrackListEditor>(settings.get(), TestMessages());
    e->show();
    // Lets the pending layout events run, so that the widths measured below are the final ones.
    QApplication::processEvents();
    // The size hint is the width the caption wants. If it were more than the label's width, the
    // text would be cut off.
    EXPECT_LE(e->outputLabel->sizeHint().width(), e->outputLabel->width()) << language;
    EXPECT_LE(e->outputLabel->geometry().right(), e->output_file_edit->x()) << language;
    EXPECT_EQ(LayoutFaults(e.get()), std::vector<std::string>{}) << language;
  }
}

}  // namespace
