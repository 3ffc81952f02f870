// FolderDialog: chooses a folder in a modal dialog of the owner window,
// starting at a given folder, and gives the chosen folder's path.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

class QFileDialog;
class QWidget;

enum FolderDialogListedFlag {
  lfBrowseForComputer,
  lfBrowseForPrinter,
  lfDontGoBelowDomain,
  lfReturnFSAncestors,
  lfReturnOnlyFSDirs,
  lfStatusText,
};

class FolderDialog : public QObject {
  Q_OBJECT

 public:
  explicit FolderDialog(QWidget* owner);

  std::string Caption;  // the dialog's title text
  std::set<FolderDialogListedFlag> ListedFlags = {lfReturnOnlyFSDirs};
  std::function<void(FolderDialog*)> OnClose, OnShow, OnSelectionChange;

  const std::string& RootDir() const { return rootDir_; }
  const std::string& StartDir() const { return startDir_; }
  const std::string& StatusText() const { return statusText_; }
  const std::string& Directory() const { return directory_; }  // the choice; empty after Cancel

  void SetRootDir(const std::string& dir);
  void SetStartDir(const std::string& dir);
  void SetStatusText(const std::string& text);
  uint32_t ListedFlagsToFlags() const;
  // Shows the dialog modally; true when the user chose a folder.
  bool Execute();

 private:
  QWidget* owner_;
  QFileDialog* showing_ = nullptr;
  bool isShowing_ = false;
  std::string rootDir_, startDir_, statusText_, directory_;
};
