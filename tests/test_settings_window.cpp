// The settings window: defaults, corrected values written back, extension slots,
// the options it shows and saves (read back as the jobs read them), output
// folders, suffixes, captions and keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QTabWidget>
#include <QKeySequence>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>

#include "test_messages.h"
#include "progress_window.h"
#include "conversion_options.h"
#include "settings_file.h"
#include "settings_window.h"
#include "test_files.h"
#include "window_checks.h"

namespace {

// Drives the settings window over a file in a temporary folder and checks both ends: what the
// controls show after loading, and what the file holds after OK or Cancel. Open writes the given
// text, puts a SettingsFile on it and hands that to a new window. Saved reads the same
// SettingsFile as a conversion would, so a key the window and the jobs treat differently shows up
// as a wrong option. Open replaces file and SettingsFile together, so only the window opened last
// may save.
class SettingsWindowTest : public ::testing::Test {
 protected:
  // A window over a settings file holding `text` ("" for no file).
  std::unique_ptr<SettingsWindow> Open(const std::string& text) {
    path = dir.File("VZIUtil.ini");
    // A test may open several windows in turn; removing the file first keeps what an earlier one
    // saved out of the next.
    std::filesystem::remove(path);
    if (!text.empty()) WriteFileBytes(path, Bytes(text.begin(), text.end()));
    settings = std::make_unique<SettingsFile>(path);
    return std::make_unique<SettingsWindow>(settings.get(), TestMessages(), &registry);
  }
  // What a run reads from the file the window saved.
  ConversionOptions Saved() { return ReadConversionOptions(settings.get()); }
  TempDir dir;
  std::string path;
  reg::Store registry;  // none: nothing is registered here
  // Owned here and lent to the window as a plain pointer, so it has to outlive any use the window
  // makes of it.
  std::unique_ptr<SettingsFile> settings;
};

std::string Text(QLabel* label) {
  return label->text().toStdString();
}

TEST_F(SettingsWindowTest, NoFileGivesTheDefaults) {
  auto w = Open("");
  EXPECT_TRUE(w->iso_folder_same->isChecked());
  EXPECT_TRUE(w->block_size_2336->isChecked());
  EXPECT_EQ(Text(w->block_2048_suffix), ".ISO");
  EXPECT_EQ(Text(w->block_2336_suffix), ".XA");
  EXPECT_FALSE(w->regist->isChecked());
  EXPECT_TRUE(w->warn->isChecked());
  EXPECT_TRUE(w->verbose->isChecked());
  EXPECT_TRUE(w->query_track_list->isChecked());
  EXPECT_TRUE(w->enable_mp3->isChecked());
  EXPECT_FALSE(w->overwrite->isChecked());
  // The position in this list is the slot number in the file: ExtBoxes[i] shows the extension
  // stored under EXT<i>_NAME, counted from 0.
  const char* captions[11] = {".ISO", ".IMG", ".XA",  ".WAV", ".MP3", ".CUE",
                              ".CCD", ".CDI", ".NRG", ".TOC", ".MDS"};
  for (int i = 0; i < 11; i++) {
    EXPECT_EQ(w->ExtBoxes[i]->text().toStdString(), captions[i]);
    EXPECT_FALSE(w->ExtBoxes[i]->isChecked());
    EXPECT_FALSE(w->ExtBoxes[i]->isHidden());
  }
  EXPECT_EQ(w->SettingsVersion, 6);
  EXPECT_FALSE(std::filesystem::exists(path)) << "loading writes nothing when all is valid";
  w->OkClicked();
  ConversionOptions saved = Saved();
  EXPECT_EQ(saved.rawBlockSize, 2336);
  EXPECT_TRUE(saved.rawWarning && saved.verbose && saved.reviewTracks && saved.mp3Tracks);
  EXPECT_FALSE(saved.inPlace || saved.singleBin || saved.imageSubFolder);
  // The file did not exist before OK, so whatever is read from here on was written by the save,
  // defaults included.
  EXPECT_EQ(settings->ReadInteger("THIS_FILE", "VERSION", 0), 6);
  EXPECT_EQ(settings->ReadString("ISO2VZI_EXT", "EXT8_NAME", ""), ".NRG");
  EXPECT_EQ(settings->ReadString("ISO2VZI_EXT", "EXT10_NAME", ""), ".MDS");
  EXPECT_EQ(settings->ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 0), 2336);
  EXPECT_EQ(settings->ReadString("VZI2ISO_FOLDER", "NAME", "unset"), "unset") << "NAME only for MODE 0";
}

TEST_F(SettingsWindowTest, InvalidModesAreWrittenBackAtOnce) {
  auto w = Open("[VZI2ISO_FOLDER]\nMODE=7\n[VZI2ISO_XA]\nOUTPUT_BLOCK=4096\n[ISO2VZI_FOLDER]\nMODE=-1\n");
  EXPECT_TRUE(w->iso_folder_same->isChecked());
  EXPECT_TRUE(w->block_size_2336->isChecked());
  // The fallback 0 is none of the expected values, so a key that was dropped instead of corrected
  // would fail here too.
  EXPECT_EQ(settings->ReadInteger("VZI2ISO_FOLDER", "MODE", 0), 1);
  EXPECT_EQ(settings->ReadInteger("VZI2ISO_XA", "OUTPUT_BLOCK", 0), 2336);
  EXPECT_EQ(settings->ReadInteger("ISO2VZI_FOLDER", "MODE", 0), 1);
  w->CancelClicked();  // cancelled: the corrections stay
  EXPECT_EQ(settings->ReadInteger("VZI2ISO_FOLDER", "MODE", 0), 1);
}

TEST_F(SettingsWindowTest, ExtensionSlots) {
  std::string old = "[ISO2VZI_EXT]\n";
  // Names slots 0 to 4 as .E0 to .E4 and gives no VERSION. The window must keep these five and put
  // its six further extensions in slots 5 to 10, unchecked.
  for (int i = 0; i < 5; i++) old += "EXT" + std::to_string(i) + "_NAME='.E" + std::to_string(i) + "'\n";
  old += "EXT0_REG=1\n";
  auto w = Open(old);
  EXPECT_EQ(w->ExtBoxes[0]->text().toStdString(), ".E0");
  EXPECT_TRUE(w->ExtBoxes[0]->isChecked());
  const char* added[6] = {".CUE", ".CCD", ".CDI", ".NRG", ".TOC", ".MDS"};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(w->ExtBoxes[5 + i]->text().toStdString(), added[i]);
    EXPECT_FALSE(w->ExtBoxes[5 + i]->isChecked());
  }
  EXPECT_EQ(w->SettingsVersion, 6);
  w->OkClicked();
  EXPECT_EQ(settings->ReadInteger("THIS_FILE", "VERSION", 0), 6);
  EXPECT_EQ(settings->ReadString("ISO2VZI_EXT", "EXT7_NAME", ""), ".CDI");

  // Here slot 0 has a name, slot 7 has an empty one and slots 1 to 6 are not mentioned. The two
  // extensions a version-4 file lacks land in slots 1 and 2, the first without an entry.
  std::string v4 = "[THIS_FILE]\nVERSION=4\n[ISO2VZI_EXT]\nEXT0_NAME='.BIN'\nEXT0_REG=1\nEXT7_NAME=''\n";
  w = Open(v4);
  EXPECT_EQ(w->ExtBoxes[0]->text().toStdString(), ".BIN");
  EXPECT_EQ(w->ExtBoxes[1]->text().toStdString(), ".TOC")
      << "a version-4 file gains the two later extensions";
  EXPECT_EQ(w->ExtBoxes[2]->text().toStdString(), ".MDS");
  EXPECT_TRUE(w->ExtBoxes[7]->isHidden()) << "the box EXT8 of an empty slot 7";
  w->OkClicked();
  // The fallback "none" tells an empty name still present in the file from a key that has gone.
  EXPECT_EQ(settings->ReadString("ISO2VZI_EXT", "EXT7_NAME", "none"), "") << "left as it was";
  EXPECT_EQ(settings->ReadString("ISO2VZI_EXT", "EXT0_NAME", ""), ".BIN");
}

// Each option as the file gives it, and as the window saves it after a change.
TEST_F(SettingsWindowTest, OptionsShownAndSaved) {
  auto w = Open(
      "[VZI2ISO_XA]\nOUTPUT_BLOCK=2352\n[VZI2ISO_MISC]\nWARN_XA=0\nVERBOSE=1\n"
      "[ISO2VZI_MODE]\nMANUAL_SETUP=0\n[ISO2VZI_DA]\nMP3=0\n");
  EXPECT_TRUE(w->block_size_2352->isChecked());
  EXPECT_FALSE(w->warn->isChecked());
  EXPECT_TRUE(w->verbose->isChecked());
  EXPECT_FALSE(w->query_track_list->isChecked());
  EXPECT_FALSE(w->enable_mp3->isChecked());
  // The file has no key for this one, so the box shows its default.
  EXPECT_FALSE(w->single_bin->isChecked());
  w->OkClicked();
  ConversionOptions saved = Saved();
  EXPECT_EQ(saved.rawBlockSize, 2352);
  EXPECT_FALSE(saved.rawWarning || saved.reviewTracks || saved.mp3Tracks || saved.inPlace);
  EXPECT_TRUE(saved.verbose);

  // The same window is saved a second time, now with each option set opposite to the first save
  // or, for the block size, to another value. A key that the second OK failed to rewrite would
  // show its old value.
  w->block_size_2048->setChecked(true);
  w->warn->setChecked(true);
  w->verbose->setChecked(false);
  w->overwrite->setChecked(true);
  w->query_track_list->setChecked(true);
  w->enable_mp3->setChecked(true);
  w->single_bin->setChecked(true);  // one BIN for the disc
  w->OkClicked();
  saved = Saved();
  EXPECT_EQ(saved.rawBlockSize, 2048);
  EXPECT_TRUE(saved.rawWarning && saved.inPlace && saved.reviewTracks && saved.mp3Tracks && saved.singleBin);
  EXPECT_FALSE(saved.verbose);
}

// Compression of packed data tracks: shown from the file (values it cannot
// use corrected), the level only for High Compress, saved on OK.
TEST_F(SettingsWindowTest, Compression) {
  auto w = Open("");
  EXPECT_EQ(w->compress->currentIndex(), 0) << "uncompressed by default";
  EXPECT_EQ(w->compress_level->value(), 6);
  EXPECT_FALSE(w->compress_level->isEnabled());
  // Both values are out of range: method 7 falls back to 0 and level 12 to 6, and the file is
  // corrected on loading, before any OK.
  w = Open("[ISO2VZI_MODE]\nCOMPRESS=7\nLEVEL=12\n");
  EXPECT_EQ(w->compress->currentIndex(), 0);
  EXPECT_EQ(settings->ReadInteger("ISO2VZI_MODE", "COMPRESS", -1), 0);
  EXPECT_EQ(settings->ReadInteger("ISO2VZI_MODE", "LEVEL", -1), 6);
  w = Open("[ISO2VZI_MODE]\nCOMPRESS=2\nLEVEL=9\n");
  EXPECT_EQ(w->compress->currentIndex(), 2);
  EXPECT_TRUE(w->compress_level->isEnabled());
  EXPECT_EQ(w->compress_level->value(), 9);
  w->compress->setCurrentIndex(1);
  EXPECT_FALSE(w->compress_level->isEnabled());
  // A disabled spin box still takes a value from code. The level is saved even though method 1
  // leaves the box disabled, so it is there when High Compress is chosen again.
  w->compress_level->setValue(3);
  w->OkClicked();
  EXPECT_EQ(settings->ReadInteger("ISO2VZI_MODE", "COMPRESS", -1), 1);
  EXPECT_EQ(settings->ReadInteger("ISO2VZI_MODE", "LEVEL", -1), 3);
  EXPECT_EQ(Saved().compression.method, 1);
  EXPECT_EQ(Saved().compression.level, 3);
}

// The folder modes as saved and read back by a run.
TEST_F(SettingsWindowTest, OutputFolders) {
  auto w = Open("[VZI2ISO_FOLDER]\nMODE=0\nNAME='/out/'\n");
  EXPECT_TRUE(w->iso_folder_name->isEnabled()) << "a loaded MODE 0 enables the name box";
  // The run drops the trailing slash, while the file keeps the name as typed, as the later check
  // for "/out/" shows.
  EXPECT_EQ(Saved().TrackOutputFolder("/img/x.vzi"), "/out");
  w->iso_folder_same->setChecked(true);
  EXPECT_FALSE(w->iso_folder_name->isEnabled());
  EXPECT_FALSE(w->iso_folder_ref->isEnabled());
  w->OkClicked();
  EXPECT_EQ(Saved().TrackOutputFolder("/img/x.vzi"), "/img");
  // The folder is what stands before the last slash, and for a file in the root nothing is left.
  EXPECT_EQ(Saved().TrackOutputFolder("/x.vzi"), "");
  EXPECT_EQ(settings->ReadString("VZI2ISO_FOLDER", "NAME", ""), "/out/") << "kept for the next Specify";
  w->iso_folder_current->setChecked(true);
  w->OkClicked();
  EXPECT_EQ(Saved().TrackOutputFolder("/img/x.vzi"), std::filesystem::current_path().string());

  w->vzi_create_sub_folder->setChecked(true);
  w->OkClicked();
  const ConversionOptions saved = Saved();
  EXPECT_TRUE(saved.imageSubFolder);
  // Pairs of source file and expected folder name. A track number goes together with the
  // underscore or space before it, so Game_01 gives Game; abc100 and disc2 keep their digits, and
  // so does 01, which has nothing else to its name.
  const std::pair<const char*, const char*> names[] = {
      {"game001.iso", "game"}, {"Game_01.wav", "Game"}, {"Track 5.wav", "Track"}, {"abc100.iso", "abc100"},
      {"disc2.iso", "disc2"},  {"01.wav", "01"},        {"song", "song"}};
  for (const auto& [source, sub] : names) {
    std::string folder = saved.ImageOutputFolder(dir.File(source));
    // The sub-folder is placed beside the source file, since the image folder mode is still the
    // default one.
    EXPECT_EQ(folder, dir.File(sub)) << source;
    EXPECT_FALSE(std::filesystem::exists(folder)) << "asking makes nothing: the job makes the folder";
  }
}

// An empty "Specify" folder: OK refuses it (nothing saved, the field shown
// to fill in), and one read from the file means the source's folder.
TEST_F(SettingsWindowTest, EmptySpecifiedFolder) {
  auto w = Open("[VZI2ISO_FOLDER]\nMODE=0\nNAME=''\n[ISO2VZI_FOLDER]\nMODE=0\nNAME=''\n");
  EXPECT_EQ(Saved().TrackOutputFolder("/img/x.vzi"), "/img");
  EXPECT_EQ(Saved().ImageOutputFolder("/cd/game.iso"), "/cd");
  std::vector<std::string> shown;
  // Collects the message texts instead of showing a box, which would wait for a user, and answers
  // OK.
  SetMessageHandler([&](const MessageRequest& r) {
    shown.push_back(r.text);
    return kIdOk;
  });
  w->show();
  QApplication::setActiveWindow(w.get());
  // Taken after the window has loaded, so that the comparison covers only what OkClicked does.
  Bytes before = ReadFileBytes(path);
  const struct {
    QLineEdit* name;
    QWidget* page;
  } cases[] = {{w->iso_folder_name, w->VZI2ISO}, {w->vzi_folder_name, w->ISO2VZI}};
  // In the first round both names are empty, yet one message is expected: OK stops at the first
  // empty folder. The round ends by filling that name in, so the second round gets as far as the
  // other page.
  for (const auto& c : cases) {
    shown.clear();
    // Starts from the About page, so that showing the right page can only be the work of
    // OkClicked.
    w->pages->setCurrentIndex(2);
    w->OkClicked();
    EXPECT_EQ(shown, std::vector<std::string>{"Specify the output folder"});
    EXPECT_EQ(w->pages->currentWidget(), c.page);
    EXPECT_EQ(w->focusWidget(), c.name);
    EXPECT_TRUE(w->isVisible()) << "the window stays open";
    EXPECT_EQ(ReadFileBytes(path), before) << "nothing saved";
    c.name->setText("/out");
  }
  // The handler above refers to the local list, so it is replaced before the test returns and the
  // list is gone.
  SetMessageHandler([](const MessageRequest&) { return kIdOk; });
  w->OkClicked();
  EXPECT_EQ(settings->ReadString("ISO2VZI_FOLDER", "NAME", ""), "/out");
  EXPECT_FALSE(w->isVisible());
}

TEST_F(SettingsWindowTest, SuffixPopupAndSave) {
  auto w = Open("");
  w->show();
  QPoint at(5, 5);
  // Stands for a right click on the label. The signal has to return with the menu still open, or
  // the next line could not pick an item.
  emit w->block_2352_suffix->customContextMenuRequested(at);
  w->image_suffix[3]->trigger();  // ".BIN"
  w->suffix_select->hide();
  EXPECT_EQ(Text(w->block_2352_suffix), ".BIN");
  EXPECT_EQ(Text(w->block_2336_suffix), ".XA");
  // The menu marks the label's current suffix, and only that one.
  for (QLabel* label : {w->block_2352_suffix, w->block_2336_suffix}) {
    emit label->customContextMenuRequested(at);
    // One set of items serves several labels, so the marks must be set anew at each opening: .BIN
    // for the 2352 label, then .XA for the 2336 label with .BIN cleared.
    for (QAction* item : w->image_suffix) EXPECT_EQ(item->isChecked(), item->text() == label->text());
    w->suffix_select->hide();
  }
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint) << "a fixed size: no maximise button";
  EXPECT_TRUE(w->windowFlags() & Qt::CustomizeWindowHint) << "so the window manager adds none";
  w->vzi_folder_specify->setChecked(true);
  // The apostrophe checks that the quoting survives the way from the window to the file and back.
  w->vzi_folder_name->setText("/it's here");
  QTest::mouseClick(w->okButton, Qt::LeftButton);
  EXPECT_FALSE(w->isVisible()) << "OK closes the window";
  EXPECT_EQ(settings->ReadString("VZI2ISO_SUFFIX", "2352", ""), ".BIN");
  EXPECT_EQ(Saved().SuffixFor(2352), ".BIN");
  EXPECT_EQ(settings->ReadInteger("ISO2VZI_FOLDER", "MODE", 1), 0);
  EXPECT_EQ(settings->ReadString("ISO2VZI_FOLDER", "NAME", ""), "/it's here");
}

TEST_F(SettingsWindowTest, EnglishCaptions) {
  auto w = Open("");
  EXPECT_EQ(w->IsJapanese, 0);
  EXPECT_EQ(w->okButton->text(), "&OK");
  EXPECT_EQ(w->iso_folder_ref->text(), "&Refere");
  EXPECT_EQ(w->pages->tabText(2), " &About ");
  EXPECT_EQ(w->pages->tabText(0), " &VZI -> ISO/XA ");
  EXPECT_EQ(w->versionLabel->text(), "Ver. " VZI_VERSION) << "the version --version prints";
  EXPECT_EQ(w->pages->currentIndex(), 0);
  // The variable is set only while the second window is built. Each window keeps the language it
  // was built with, so both can be compared side by side below.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  auto ja = Open("");
  unsetenv("LC_ALL");
  EXPECT_EQ(ja->IsJapanese, 1);
  EXPECT_EQ(ja->okButton->text().toStdString(), "決定(&O)");
  EXPECT_EQ(ja->pages->tabText(2).toStdString(), " あばうと(&A) ");
  // Every button and tab has an Alt letter, none twice on one page.
  for (SettingsWindow* window : {w.get(), ja.get()}) {
    // Letters of OK, Cancel and the three tabs. These can be reached from whichever page is open,
    // so no control on a page may reuse them.
    std::set<QString> common;
    for (QPushButton* b : {window->okButton, window->cancelButton})
      EXPECT_TRUE(common.insert(QKeySequence::mnemonic(b->text()).toString()).second);
    for (int t = 0; t < 3; t++)
      EXPECT_TRUE(common.insert(QKeySequence::mnemonic(window->pages->tabText(t)).toString()).second) << t;
    // These two buttons sit on different pages and are therefore compared with the common letters,
    // not with each other.
    for (QPushButton* b : {window->iso_folder_ref, window->vzi_folder_ref}) {
      QString m = QKeySequence::mnemonic(b->text()).toString();
      EXPECT_FALSE(m.isEmpty());
      EXPECT_EQ(common.count(m), 0u) << m.toStdString();
    }
    // A caption without a letter gives an empty string. The first of these would be inserted
    // without complaint, so it is looked for separately.
    EXPECT_EQ(common.count(QString()), 0u) << "a button or tab without its letter";
    // Check boxes and radio buttons too, but the extension boxes.
    const std::vector<std::vector<QAbstractButton*>> pages = {
        {window->iso_folder_ref, window->iso_folder_specify, window->iso_folder_same,
         window->iso_folder_current, window->block_size_2048, window->block_size_2336,
         window->block_size_2352, window->regist, window->warn, window->verbose, window->single_bin},
        {window->vzi_folder_ref, window->vzi_folder_specify, window->vzi_folder_same,
         window->vzi_folder_current, window->vzi_create_sub_folder, window->query_track_list,
         window->enable_mp3, window->overwrite}};
    for (const auto& page : pages) {
      // A fresh copy for each page: two pages may use the same letter, since one page is shown at
      // a time.
      std::set<QString> letters = common;
      for (QAbstractButton* b : page) {
        QString m = QKeySequence::mnemonic(b->text()).toString();
        if (m.isEmpty() && window == ja.get()) continue;  // no room beside the Japanese caption
        EXPECT_FALSE(m.isEmpty()) << b->text().toStdString();
        EXPECT_TRUE(letters.insert(m).second) << b->text().toStdString();
      }
    }
  }
  EXPECT_EQ(w->iso_folder_current->text(), "C&urrent folder");
  EXPECT_EQ(ja->iso_folder_current->text(), QString::fromUtf8("カレントフォルダ(&U)"));
  EXPECT_EQ(w->block_size_2336->text(), "2&336");
}

// The extension labels are reached with Tab and opened with Space (or the
// menu key); their tooltip says so.
TEST_F(SettingsWindowTest, SuffixFromTheKeyboard) {
  auto w = Open("");
  w->show();
  QApplication::setActiveWindow(w.get());
  // A QLabel takes no focus by itself; StrongFocus lets it be reached by Tab as well as by a
  // click.
  EXPECT_EQ(w->block_2048_suffix->focusPolicy(), Qt::StrongFocus);
  EXPECT_NE(w->block_2048_suffix->toolTip().indexOf("menu key"), -1);
  w->block_2048_suffix->setFocus();
  QTest::keyClick(w->block_2048_suffix, Qt::Key_Space);
  EXPECT_TRUE(w->suffix_select->isVisible());
  w->image_suffix[3]->trigger();  // ".BIN"
  w->suffix_select->hide();
  EXPECT_EQ(Text(w->block_2048_suffix), ".BIN");
}

// The window behaves as a dialog: Enter in any control but a button presses
// OK (a folder typed and Enter saves it), Esc cancels without saving.
TEST_F(SettingsWindowTest, EnterIsOkAndEscIsCancel) {
  auto w = Open("");
  EXPECT_TRUE(w->okButton->isDefault());
  w->show();
  QApplication::setActiveWindow(w.get());
  // An unsaved change, so that Esc has something to discard.
  w->regist->setChecked(true);
  // As the main window: Esc ends the program's event loop.
  bool timedOut = false;
  // A zero timer fires once the event loop runs, so the key arrives inside exec() and can end it.
  // Sent directly, it would come before there is a loop to end.
  QTimer::singleShot(0, [&] { QTest::keyClick(w->regist, Qt::Key_Escape); });
  QTimer guard;  // stopped with the test when the program ended in time
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timedOut = true;
    QApplication::quit();
  });
  // Without this limit of ten seconds, a window that fails to end the loop would hang the whole
  // test run.
  guard.start(10000);
  QApplication::exec();
  EXPECT_FALSE(timedOut) << "the program did not end";
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(std::filesystem::exists(path)) << "cancelled: nothing saved";

  w = Open("");
  w->show();
  QApplication::setActiveWindow(w.get());
  // The name box is enabled only under Specify, and a disabled box could not take the focus.
  w->iso_folder_specify->setChecked(true);
  w->iso_folder_name->setFocus();
  QTest::keyClicks(w->iso_folder_name, "/typed");
  QTest::keyClick(w->iso_folder_name, Qt::Key_Return);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(settings->ReadString("VZI2ISO_FOLDER", "NAME", ""), "/typed");
  // The version is written by a full save, so Enter did more than store the typed name.
  EXPECT_EQ(settings->ReadInteger("THIS_FILE", "VERSION", 0), kSettingsLayoutVersion);

  // Open also deletes the file the previous window saved; otherwise its absence after Cancel could
  // not be checked.
  w = Open("");
  w->show();
  QApplication::setActiveWindow(w.get());
  w->cancelButton->setFocus();
  QTest::keyClick(w->cancelButton, Qt::Key_Return);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(std::filesystem::exists(path)) << "Enter on Cancel cancels";
}

// Every caption fits its control and no row of a group box sits on its frame,
// on every page and in both languages (the Japanese captions are the wider).
TEST_F(SettingsWindowTest, NothingClippedOrOverlapping) {
  for (const char* language : kBothLanguages) {
    // Has to be in place before Open, because the window picks its captions while it is built.
    LanguageScope scope(language);
    auto w = Open("");
    w->show();
    for (int page = 0; page < w->pages->count(); page++) {
      w->pages->setCurrentIndex(page);
      // Lets Qt carry out the pending layout of the page just shown; before that, sizes and
      // positions may be out of date.
      QApplication::processEvents();
      // LayoutFaults returns one text per fault, and comparing with an empty list makes a failure
      // print them.
      EXPECT_EQ(LayoutFaults(w.get()), std::vector<std::string>{}) << language << ", page " << page;
    }
    EXPECT_LE(w->staffText->width(), w->staffScroll->viewport()->width())
        << "the names are not cut at the right";
    w->close();
  }
}

}  // namespace
