// SettingsWindow: the settings window. It shows the settings file and saves
// it on OK; the jobs read their options from the file (conversion_options.h),
// never from the window.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion_options.h"
#include "message_request.h"
#include "registry.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class SettingsFile;
class FolderDialog;

// Registered-extension slots, and the settings layout version that fills
// them: each later version added one disc-image extension to an empty slot.
constexpr int kExtSlots = 11;
constexpr int kSettingsLayoutVersion = 6;

// A dialog in behaviour: Enter presses the default button OK, Esc is Cancel.
class SettingsWindow : public QDialog {
  Q_OBJECT

 public:
  // `messages`: where its messages go; `registry`: where file types are
  // registered. Both the front end's, used for the window's life.
  SettingsWindow(SettingsFile* settings, MessageSink* messages, reg::Store* registry,
                 QWidget* parent = nullptr);

  // ---- components
  QPushButton* okButton;
  QPushButton* cancelButton;
  QTabWidget* pages;
  QWidget* VZI2ISO;
  QWidget* ISO2VZI;
  QWidget* About;
  QGroupBox* extractFolderBox;
  QRadioButton* iso_folder_specify;
  QRadioButton* iso_folder_same;
  QRadioButton* iso_folder_current;
  QLineEdit* iso_folder_name;
  QPushButton* iso_folder_ref;
  QGroupBox* extractOptionsBox;
  QCheckBox* regist;
  QCheckBox* warn;
  QCheckBox* verbose;
  QCheckBox* single_bin;  // CUE/BIN: one BIN file for the disc
  QGroupBox* staffBox;
  QLabel* productLabel;
  QLabel* logoImage;
  QLabel* versionLabel;
  QLabel* dateLabel;
  QGroupBox* packFolderBox;
  QRadioButton* vzi_folder_specify;
  QRadioButton* vzi_folder_same;
  QRadioButton* vzi_folder_current;
  QLineEdit* vzi_folder_name;
  QPushButton* vzi_folder_ref;
  QCheckBox* vzi_create_sub_folder;
  QGroupBox* packOptionsBox;
  QCheckBox* enable_mp3;
  QCheckBox* overwrite;
  QCheckBox* query_track_list;
  QComboBox* compress;       // data tracks: 0 uncompressed, 1 Compress, 2 High Compress
  QSpinBox* compress_level;  // High Compress effort 1..9
  QGroupBox* extensionsBox;
  QCheckBox* EXT[kExtSlots];
  QMenu* suffix_select;
  QAction* image_suffix[5];
  QGroupBox* rawBlockBox;
  QRadioButton* block_size_2048;
  QRadioButton* block_size_2336;
  QRadioButton* block_size_2352;
  QLabel* block_2048_suffix;
  QLabel* block_2336_suffix;
  QLabel* block_2352_suffix;
  QScrollArea* staffScroll;
  QLabel* staffText;

  // ---- fields
  int IsJapanese = 0;
  int SettingsVersion = 0;
  QCheckBox* ExtBoxes[kExtSlots];
  FolderDialog* folderDialog;

  void ApplyLanguage();
  void GiveLetters();
  void ShowSettingsWindow() { show(); }
  MessageSink& Messages() { return *messages_; }
  const reg::Store& Registry() const { return *registry_; }

 public slots:
  void OkClicked();
  void CancelClicked();
  void iso_folder_specifyClick();
  void vzi_folder_specifyClick();
  void iso_folder_refClick();
  void vzi_folder_refClick();
  void set_image_suffix(QAction* item);

 private:
  void BuildVzi2IsoPage();
  void BuildIso2VziPage();
  void BuildAboutPage();
  void LoadSettings();
  void ShowOptions(const ConversionOptions& options);
  ConversionOptions OptionsShown() const;  // what OK saves
  static void ShowFolderMode(int mode, QRadioButton* specify, QRadioButton* same, QRadioButton* current);
  static int FolderModeShown(QRadioButton* specify, QRadioButton* same);
  void LoadExtensionSlots();
  bool RefuseEmptyFolder(QRadioButton* specify, QLineEdit* name, QWidget* page);
  void ShowSuffixMenu(QLabel* label, const QPoint& at);
  void PlaceButtons();
  bool eventFilter(QObject* watched, QEvent* event) override;  // a suffix's menu from the keyboard
  void Browse(QLineEdit* name);

  SettingsFile* settings_;
  MessageSink* messages_;
  reg::Store* registry_;
  QLabel* suffixTarget_ = nullptr;
};
