/*
 * Wraps a modal Qt directory dialog and reports its progress through callbacks. The folders set
 * beforehand choose where it opens, and the result is kept in directory_ after it closes. showing_
 * and isShowing_ tell the other methods and the selection handler whether a dialog is open.
 */
#include "folder_dialog.h"

#include <QFileDialog>
#include <QTimer>

namespace {

// One trailing separator is dropped, except from the root itself.
std::string WithoutTrailingSeparator(std::string dir) {
  // The size test keeps "/" from becoming empty.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

FolderDialog::FolderDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

void FolderDialog::SetRootDir(const std::string& dir) {
  rootDir_ = WithoutTrailingSeparator(dir);
}
void FolderDialog::SetStartDir(const std::string& dir) {
  startDir_ = WithoutTrailingSeparator(dir);
}

void FolderDialog::SetStatusText(const std::string& text) {
  statusText_ = text;
  if (isShowing_ && showing_ && ListedFlags.count(lfStatusText))
    showing_->setLabelText(QFileDialog::LookIn, QString::fromStdString(text));
}

uint32_t FolderDialog::ListedFlagsToFlags() const {
  // Indexed by the enum's value, so the order must match its declaration: lfReturnOnlyFSDirs is 4
  // and gives 0x0001, with lfStatusText added 0x0005.
  static const uint32_t values[6] = {0x1000, 0x2000, 0x0002, 0x0008, 0x0001, 0x0004};
  uint32_t flags = 0;
  for (FolderDialogListedFlag f : ListedFlags) flags |= values[f];
  return flags;
}

bool FolderDialog::Execute() {
  QFileDialog dialog(owner_, QString::fromStdString(Caption));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The start folder wins; the root is only a fallback and does not limit where the user may go.
  if (!startDir_.empty())
    dialog.setDirectory(QString::fromStdString(startDir_));
  else if (!rootDir_.empty())
    dialog.setDirectory(QString::fromStdString(rootDir_));
  showing_ = &dialog;
  connect(&dialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
    if (!isShowing_) return;
    directory_ = path.toStdString();
    if (OnSelectionChange) OnSelectionChange(this);
  });
  // The zero timer fires once exec runs its event loop. Selection changes before that are ignored.
  QTimer::singleShot(0, this, [this] {
    if (OnShow) OnShow(this);
    isShowing_ = true;
  });
  bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  // Overwrites what the selection handler stored, so Cancel leaves it empty.
  directory_ = chosen ? dialog.selectedFiles().first().toStdString() : std::string();
  // The dialog is a local object, so the pointer is cleared before OnClose or any later call could
  // use it.
  showing_ = nullptr;
  isShowing_ = false;
  if (OnClose) OnClose(this);
  return chosen;
}
