// TrackListEditor: the track list editor, a modal window in which the user reviews and
// edits the track list of a DiscImage before it is packed (or, in edit mode,
// the audio tracks of an existing image). It works on the caller's DiscImage
// through the track list operations and never opens the image itself. Files
// dropped from the file manager onto the list are added. Without a display
// the list is printed and OK/Cancel asked on the terminal.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "message_catalogue.h"

struct DiscImage;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class SettingsFile;

class TrackListEditor : public QDialog {
  Q_OBJECT

 public:
  // `messages`: where its messages go (the front end's).
  TrackListEditor(SettingsFile* settings, MessageSink* messages, QWidget* parent = nullptr);

  // ---- components
  QLabel* outputLabel;
  QFrame* outputRule;
  QLineEdit* output_file_edit;
  QPushButton* change_output;
  QTreeWidget* track_view;
  QPushButton* up;
  QPushButton* down;
  QPushButton* add;
  QPushButton* del;
  QPushButton* sort;
  QPushButton* execute;

  // ---- fields
  DiscImage* image = nullptr;
  std::string messageText;
  int minWidth, minHeight, lastWidth, lastHeight;
  int IsJapanese = 0;
  int EditMode = 0;
  // The state a job needs, whole: packing (0) names its output, editing an
  // image (1) cannot. Nothing of the job before stays.
  void SetEditMode(int mode);
  std::string inputFolder;  // where the add dialog opens

  void LoadTrackList(DiscImage* image);
  void ShowTrackItem(int row);
  // Shows the window modally; result 1 only through execute.
  int ShowEditor();

  // ---- handlers
  void FormShow();
  void track_viewChange();
  void moveClick(bool isDown);
  void delClick();
  void addClick();
  void AddFiles(const std::vector<std::string>& paths);  // the dialog's choice
  void DropDst1FileDrop(const std::vector<std::string>& paths);
  void sortClick();
  void executeClick();
  void change_outputClick();

  // The column texts of a row, as shown.
  static std::vector<std::string> RowTexts(const DiscImage& image, int row);

 protected:
  void changeEvent(class QEvent* event) override;              // minimise minimises the program
  void resizeEvent(class QResizeEvent* event) override;        // FormResize
  void done(int result) override;                              // FormClose: saves the placement
  bool eventFilter(QObject* watched, QEvent* event) override;  // drops onto the list, Delete
  void keyPressEvent(class QKeyEvent* event) override;
  void reject() override;  // Esc and the close box: asks before edits are thrown away

 private:
  void ApplyLanguage();
  void PlaceOutputRow();
  void KeepFocusOnList();
  void LoadWindowPlacement();
  void SaveWindowPlacement();
  void ShowError(MessageId id);
  bool RefusedInEditMode(const std::string& path);
  bool MayExchange(int i) const;  // tracks i-1 and i, by the rules of the mode
  bool AnySelectedMayGo() const;  // a selected track that DEL may remove
  bool ShowOverlap();             // the overlap message when two tracks overlap
  int AddOne(const std::string& path, bool scroll);
  SettingsFile* settings_;
  MessageSink* messages_;
  std::string inputFilter_, outputFilter_;
  std::string outputPath_;  // the text execute hands to the DiscImage as its path
  bool edited_ = false;     // the list was changed since it was loaded
};
