// The folder dialog window: its properties, where it starts, and the buttons that
// fill its name box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "folder_dialog.h"
#include "settings_file.h"
#include "settings_window.h"
#include "test_files.h"
#include "test_messages.h"

namespace {

// Answers the next modal folder dialog: reports the folder it opened at, then
// accepts `choose` (or cancels when it is empty).
void AnswerDialog(std::string* openedAt, const std::string& choose) {
  QTimer::singleShot(50, [openedAt, choose] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) {  // not shown yet on a slow machine: look again shortly
      AnswerDialog(openedAt, choose);
      return;
    }
    *openedAt = d->directory().absolutePath().toStdString();
    if (choose.empty()) {
      d->reject();
      return;
    }
    // Open the folder itself with nothing selected or typed: the dialog then
    // answers with the folder it shows. (selectFile() would type the name only
    // when the name box happens not to have the focus, which made this racy.)
    d->setDirectory(QString::fromStdString(choose));
    if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->clear();
    if (auto* list = d->findChild<QAbstractItemView*>("listView")) list->clearSelection();
    QMetaObject::invokeMethod(d, "accept");
  });
}

TEST(FolderDialog, PropertyRules) {
  QWidget owner;
  FolderDialog d(&owner);
  EXPECT_EQ(d.ListedFlagsToFlags(), 0x0001u) << "only file-system folders by default";
  d.ListedFlags = {lfBrowseForComputer, lfStatusText, lfDontGoBelowDomain};
  EXPECT_EQ(d.ListedFlagsToFlags(), 0x1006u);
  d.SetStartDir("/work/");
  EXPECT_EQ(d.StartDir(), "/work");
  d.SetRootDir("/");
  EXPECT_EQ(d.RootDir(), "/") << "the root keeps its separator";
  d.SetStatusText("stored");
  EXPECT_EQ(d.StatusText(), "stored");
}

TEST(FolderDialog, ExecuteStartsFromStartDirEachTime) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("a/b"));
  QWidget owner;
  FolderDialog d(&owner);
  d.SetStartDir(dir.File("a") + "/");
  int closed = 0;
  d.OnClose = [&](FolderDialog*) { closed++; };
  std::string opened;
  AnswerDialog(&opened, dir.File("a/b"));
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(opened, dir.File("a"));
  EXPECT_EQ(d.Directory(), dir.File("a/b"));
  AnswerDialog(&opened, "");
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(opened, dir.File("a")) << "a second Execute starts from StartDir again";
  EXPECT_EQ(d.Directory(), "");
  EXPECT_EQ(closed, 2);
}

TEST(FolderDialog, RefereButtonsFillTheNameBox) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("out"));
  SettingsFile settings(dir.File("VZIUtil.ini"));
  reg::Store registry;  // none: nothing is registered here
  SettingsWindow form(&settings, TestMessages(), &registry);
  form.iso_folder_name->setText(QString::fromStdString(dir.path()));
  std::string opened;
  AnswerDialog(&opened, dir.File("out"));
  form.iso_folder_refClick();
  EXPECT_EQ(opened, dir.path());
  EXPECT_EQ(form.iso_folder_name->text().toStdString(), dir.File("out"));
  AnswerDialog(&opened, "");
  form.vzi_folder_refClick();
  EXPECT_TRUE(form.vzi_folder_name->text().isEmpty()) << "Cancel leaves the box as it was";
  EXPECT_EQ(form.folderDialog->Caption, "Select output folder");
}

}  // namespace
