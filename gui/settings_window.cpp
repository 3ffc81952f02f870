/*
 * Builds the tabbed settings dialog and carries the conversion options between the settings file
 * and its controls. The constructor creates the controls with Japanese captions, then LoadSettings
 * fills them in and ApplyLanguage swaps in English captions if needed. From then on the controls
 * hold the edited state: OptionsShown reads them back, and OkClicked writes the result, updates
 * the file type registrations and closes the window. ShowOptions and OptionsShown are mirror
 * images and have to change together. The suffix labels are part of that state too, since a shared
 * popup menu changes their text and the text is what gets saved.
 */
#include "settings_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <QAction>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include "desktop_integration.h"
#include "conversion_options.h"
#include "folder_dialog.h"
#include "language.h"
#include "message_request.h"
#include "message_catalogue.h"
#include "window_fonts.h"
#include "path_utils.h"
#include "progress_window.h"
#include "settings_file.h"
#include "shell_registration.h"

namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Hands the widget back so that creating, placing and storing it fit in one expression. The
// coordinates are relative to the widget's parent, so the parent belongs in the constructor call.
template <typename T>
T* Place(T* w, int x, int y, int width, int height) {
  w->setGeometry(x, y, width, height);
  return w;
}

// Starting captions of the extension slots, by slot index. They stay only while the settings file
// has no extension section; otherwise LoadExtensionSlots overwrites them with the stored names.
const char* const kExtCaptions[kExtSlots] = {".ISO", ".IMG", ".XA",  ".WAV", ".MP3", ".CUE",
                                             ".CCD", ".CDI", ".NRG", ".TOC", ".MDS"};
// The choices of the suffix menu. The chosen text is copied to a label and saved as it stands,
// leading dot included.
const char* const kSuffixItems[5] = {".ISO", ".XA", ".IMG", ".BIN", ".RAW"};
// Extensions that later versions of the settings file added to the slots.
const char* const kAddedByVersion[kSettingsLayoutVersion] = {".CUE", ".CCD", ".CDI", ".NRG", ".TOC", ".MDS"};

// A logo of our own for the About page: a disc with the program's initials,
// drawn at the screen's pixel ratio so that it is sharp at any scale.
QPixmap DrawLogo(qreal ratio) {
  // The pixmap has physical pixels, while the drawing below uses logical ones. At a ratio of 2 it
  // is 290 by 146 pixels, yet the painter still sees 145 by 73, because the ratio is set before
  // painting starts.
  QPixmap logo(QSize(145, 73) * ratio);
  logo.setDevicePixelRatio(ratio);
  logo.fill(Qt::white);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(200, 210, 230));
  p.setPen(QPen(QColor(60, 70, 120), 2));
  // A circle of radius 30 around (36, 36) spans 6 to 66 both ways, so its outline stays inside the
  // 73 rows. The small white circle after it makes the hole, and has to be drawn second.
  p.drawEllipse(QPoint(36, 36), 30, 30);
  p.setBrush(Qt::white);
  p.drawEllipse(QPoint(36, 36), 7, 7);
  QFont f(QStringLiteral("Arial"));
  // Sized in pixels, not points, so the letters keep their proportion to the disc whatever the
  // screen's DPI setting.
  f.setPixelSize(26);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(70, 16, 75, 40), Qt::AlignCenter, QStringLiteral("VZI"));
  return logo;
}

// One name a line, with room between them as on a credits roll.
QString StaffText() {
  const char* lines[] = {"VZI Utility",
                         "",
                         "Image format core",
                         "Track sources",
                         "Conversion drivers",
                         "Information viewer",
                         "Track list editor",
                         "",
                         "Thanks to everyone who tests it."};
  QStringList html;
  // Text is escaped because the label shows it as HTML. An empty entry adds an empty string, which
  // the join turns into a blank line.
  for (const char* line : lines) html << (*line ? QString::fromUtf8(line).toHtmlEscaped() : QString());
  return QStringLiteral("<p style=\"line-height: 200%\">") + html.join(QStringLiteral("<br>")) +
         QStringLiteral("</p>");
}

}  // namespace

// The order of the steps matters. The pages, buttons, menu and folder dialog must exist before
// LoadSettings, because it fills the controls and ends in ApplyLanguage, which also sets the
// dialog's caption. PlaceButtons comes last since it measures the final captions.
SettingsWindow::SettingsWindow(SettingsFile* settings, MessageSink* messages, reg::Store* registry,
                               QWidget* parent)
    // Customised: a window manager would otherwise add a maximise button,
    // which a window of fixed size cannot follow.
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::MSWindowsFixedSizeDialogHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      settings_(settings),
      messages_(messages),
      registry_(registry) {
  setWindowTitle(QStringLiteral("VZI Utility"));
  setFixedSize(442, 319);
  // Child widgets without a font of their own inherit this one, and they follow when ApplyLanguage
  // replaces it.
  setFont(UiFont(kJapaneseFont));
  pages = Place(new QTabWidget(this), 0, 0, 442, 276);
  BuildVzi2IsoPage();
  BuildIso2VziPage();
  BuildAboutPage();
  okButton = Place(new QPushButton(U("決定(&O)"), this), 276, 286, 75, 25);
  // Enter presses OK from most controls; eventFilter keeps the key from getting here when a suffix
  // label has the focus.
  okButton->setDefault(true);
  okButton->setAutoDefault(true);
  cancelButton = Place(new QPushButton(U("取り消し(&C)"), this), 358, 286, 75, 25);
  connect(okButton, &QPushButton::clicked, this, &SettingsWindow::OkClicked);
  connect(cancelButton, &QPushButton::clicked, this, &SettingsWindow::CancelClicked);

  // One menu serves the three suffix labels. ShowSuffixMenu notes which label opened it, and
  // set_image_suffix writes to that label.
  suffix_select = new QMenu(this);
  auto* suffixChoices = new QActionGroup(suffix_select);  // one checked: the label's own
  for (int i = 0; i < 5; i++) {
    image_suffix[i] = suffix_select->addAction(QString::fromLatin1(kSuffixItems[i]));
    image_suffix[i]->setObjectName(QStringLiteral("image_suffix_%1").arg(i + 1));
    image_suffix[i]->setCheckable(true);
    suffixChoices->addAction(image_suffix[i]);
  }
  connect(suffix_select, &QMenu::triggered, this, &SettingsWindow::set_image_suffix);
  // Both pages browse with this one dialog.
  folderDialog = new FolderDialog(this);
  folderDialog->Caption = "出力先フォルダ選択";
  LoadSettings();
  PlaceButtons();
}

// OK and Cancel take the width their captions need (the Japanese Cancel with
// its access key is wider than the design's 75) and keep the design's right
// edge and the gap between them.
void SettingsWindow::PlaceButtons() {
  // The measured text includes the ampersand of the access key, which adds a little to the 12
  // pixels of padding. A short caption still gets the 75 pixels of the design.
  auto widthOf = [](QPushButton* b) {
    return std::max(75, b->fontMetrics().horizontalAdvance(b->text()) + 12);
  };
  // The right edge is 433 and the gap 7. With a Cancel button 90 wide and an OK button 75 wide,
  // Cancel starts at 433 - 90 = 343 and OK at 343 - 7 - 75 = 261. OK therefore moves left as
  // Cancel grows.
  const int right = 358 + 75, gap = 358 - (276 + 75);
  int cancelWidth = widthOf(cancelButton), okWidth = widthOf(okButton);
  cancelButton->setGeometry(right - cancelWidth, 286, cancelWidth, 25);
  okButton->setGeometry(right - cancelWidth - gap - okWidth, 286, okWidth, 25);
}

// ============================================================ pages

// The rows of a group box are laid out by Qt below its title, whatever the
// font: fixed positions put the first row on the frame.
static QGridLayout* GroupGrid(QGroupBox* box) {
  // Constructing the grid with the box installs it as the box's layout, and widgets added to it
  // become the box's children. That is why the page builders create them without a parent. It also
  // makes the radio buttons of a box exclusive among themselves, since Qt groups them by parent.
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(4, 2, 4, 4);
  grid->setVerticalSpacing(2);
  return grid;
}

void SettingsWindow::BuildVzi2IsoPage() {
  // Created without a parent because addTab takes the page over. The order of the addTab calls
  // fixes the tab indexes, and ApplyLanguage relies on About being 2.
  VZI2ISO = new QWidget;
  pages->addTab(VZI2ISO, QStringLiteral(" &VZI -> ISO/XA "));
  extractFolderBox = Place(new QGroupBox(U("出力先フォルダ"), VZI2ISO), 6, 6, 426, 98);
  iso_folder_specify = new QRadioButton(U("指定"));
  iso_folder_name = new QLineEdit;
  iso_folder_ref = new QPushButton(U("参照(&R)"));
  iso_folder_same = new QRadioButton(U("VZI ファイルと同じフォルダ"));
  iso_folder_current = new QRadioButton(U("カレントフォルダ"));
  QGridLayout* grid = GroupGrid(extractFolderBox);
  grid->addWidget(iso_folder_specify, 0, 0);
  grid->addWidget(iso_folder_name, 0, 1);
  grid->addWidget(iso_folder_ref, 0, 2);
  grid->addWidget(iso_folder_same, 1, 0, 1, 3);
  grid->addWidget(iso_folder_current, 2, 0, 1, 3);
  // Checked before the signals are connected, so the handler does not run here and the name field
  // and its button are disabled by hand. The two states must agree: if the stored mode is this one
  // too, no signal comes later to correct them.
  iso_folder_same->setChecked(true);
  iso_folder_name->setEnabled(false);
  iso_folder_ref->setEnabled(false);
  // A change of choice emits toggled twice, from the button going off and the one going on. The
  // handler copes because it looks at the state of the "specify" button and not at the sender.
  for (QRadioButton* r : {iso_folder_specify, iso_folder_same, iso_folder_current})
    connect(r, &QRadioButton::toggled, this, &SettingsWindow::iso_folder_specifyClick);
  connect(iso_folder_ref, &QPushButton::clicked, this, &SettingsWindow::iso_folder_refClick);

  rawBlockBox = Place(new QGroupBox(QStringLiteral("RAW VZI"), VZI2ISO), 6, 108, 140, 134);
  rawBlockBox->setFont(UiFont(kEnglishFont));
  grid = GroupGrid(rawBlockBox);
  // Addresses of the member pointers, so that one loop can create the controls and store them in
  // their named members. The three tables are read by the same index and must keep the same order.
  QRadioButton** radios[3] = {&block_size_2048, &block_size_2336, &block_size_2352};
  QLabel** suffixes[3] = {&block_2048_suffix, &block_2336_suffix, &block_2352_suffix};
  const char* sizes[3] = {"2048", "2336", "2352"};
  const char* defaults[3] = {".ISO", ".XA", ".XA"};
  for (int i = 0; i < 3; i++) {
    *radios[i] = new QRadioButton(QString::fromLatin1(sizes[i]));
    // This text is the setting itself and not just a display of it: ShowOptions writes the stored
    // suffix here and OptionsShown reads it back.
    QLabel* suffix = new QLabel(QString::fromLatin1(defaults[i]));
    suffix->setAlignment(Qt::AlignCenter);
    suffix->setFixedWidth(44);  // room for the longest item of the menu
    // With this policy a right click arrives as a signal carrying the position within the label,
    // which ShowSuffixMenu converts to screen coordinates.
    suffix->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(suffix, &QLabel::customContextMenuRequested, this,
            [this, suffix](const QPoint& at) { ShowSuffixMenu(suffix, at); });
    // Reachable with Tab; the menu key, Space or Enter open the menu.
    suffix->setFocusPolicy(Qt::StrongFocus);
    suffix->setStyleSheet(QStringLiteral("QLabel:focus { border: 1px dotted palette(highlight); }"));
    // A QLabel does nothing of its own with Space or Enter, so the window watches the label's key
    // presses in eventFilter.
    suffix->installEventFilter(this);
    suffix->setToolTip(U("右クリック (またはフォーカスして メニューキー・スペース) で拡張子を選びます"));
    *suffixes[i] = suffix;
    grid->addWidget(*radios[i], i, 0);
    grid->addWidget(new QLabel(QStringLiteral("[")), i, 1);
    grid->addWidget(suffix, i, 2);
    grid->addWidget(new QLabel(QStringLiteral("]")), i, 3);
  }
  // No space between the columns, so that the brackets stand close around the suffix.
  grid->setHorizontalSpacing(0);
  // 2336 is also what ShowOptions selects for a block size that is neither 2048 nor 2352.
  block_size_2336->setChecked(true);

  extractOptionsBox = Place(new QGroupBox(U("その他"), VZI2ISO), 150, 108, 282, 134);
  regist = new QCheckBox(U("VZI ファイルの右クリックメニューに追加"));
  warn = new QCheckBox(U("RAW (MODE2 XA) の場合に警告を表示"));
  verbose = new QCheckBox(U("変換状況を表示（ISO -> VZI にも有効）"));
  single_bin = new QCheckBox(U("CUE/BIN はディスク全体で 1 つの BIN に"));
  single_bin->setObjectName(QStringLiteral("single_bin"));
  grid = GroupGrid(extractOptionsBox);
  // Without a row and column the grid puts each widget in the next free cell, which in a grid of
  // one column means one below the other.
  for (QCheckBox* c : {regist, warn, verbose, single_bin}) grid->addWidget(c);
  warn->setChecked(true);
  verbose->setChecked(true);
}

void SettingsWindow::BuildIso2VziPage() {
  ISO2VZI = new QWidget;
  pages->addTab(ISO2VZI, QStringLiteral(" &ISO/XA -> VZI "));
  packFolderBox = Place(new QGroupBox(U("出力先フォルダ"), ISO2VZI), 6, 6, 426, 118);
  vzi_folder_specify = new QRadioButton(U("指定"));
  vzi_folder_name = new QLineEdit;
  vzi_folder_ref = new QPushButton(U("参照(&R)"));
  vzi_folder_same = new QRadioButton(U("ISO/XA ファイルと同じフォルダ"));
  vzi_folder_current = new QRadioButton(U("カレントフォルダ"));
  vzi_create_sub_folder = new QCheckBox(U("サブフォルダを作成する"));
  QGridLayout* grid = GroupGrid(packFolderBox);
  grid->addWidget(vzi_folder_specify, 0, 0);
  grid->addWidget(vzi_folder_name, 0, 1);
  grid->addWidget(vzi_folder_ref, 0, 2);
  grid->addWidget(vzi_folder_same, 1, 0, 1, 3);
  grid->addWidget(vzi_folder_current, 2, 0, 1, 3);
  grid->addWidget(vzi_create_sub_folder, 3, 0, 1, 3);
  vzi_folder_same->setChecked(true);
  vzi_folder_name->setEnabled(false);
  vzi_folder_ref->setEnabled(false);
  for (QRadioButton* r : {vzi_folder_specify, vzi_folder_same, vzi_folder_current})
    connect(r, &QRadioButton::toggled, this, &SettingsWindow::vzi_folder_specifyClick);
  connect(vzi_folder_ref, &QPushButton::clicked, this, &SettingsWindow::vzi_folder_refClick);

  packOptionsBox = Place(new QGroupBox(U("色々（変換モードとか）"), ISO2VZI), 6, 128, 234, 114);
  query_track_list = new QCheckBox(U("変換前にトラックリストを確認する"));
  enable_mp3 = new QCheckBox(U("MP3 を自動認識する"));
  overwrite = new QCheckBox(U("イメージファイルを直接書換える"));
  grid = GroupGrid(packOptionsBox);
  for (QCheckBox* c : {query_track_list, enable_mp3, overwrite}) grid->addWidget(c);
  query_track_list->setChecked(true);
  enable_mp3->setChecked(true);
  compress = new QComboBox;
  compress->setObjectName(QStringLiteral("compress"));
  compress->addItems({U("圧縮しない"), U("圧縮 (Compress)"), U("高圧縮 (High Compress)")});
  compress_level = new QSpinBox;
  compress_level->setObjectName(QStringLiteral("compress_level"));
  // The spin box pulls a value outside this range to the nearer end, so a stored level of 12 would
  // show, and be saved, as 9.
  compress_level->setRange(1, 9);
  compress_level->setValue(6);
  // Matches the combo box, which starts at index 0. The level counts only for index 2, and the
  // connection below follows later changes.
  compress_level->setEnabled(false);
  compress_level->setToolTip(U("高圧縮のレベル (1 速い - 9 小さい)"));
  connect(compress, &QComboBox::currentIndexChanged, this,
          [this](int i) { compress_level->setEnabled(i == 2); });
  auto* row = new QHBoxLayout;
  row->addWidget(compress, 1);
  row->addWidget(compress_level);
  // The three check boxes fill rows 0 to 2, so rowCount() is 3 and the compression row goes below
  // them.
  grid->addLayout(row, grid->rowCount(), 0);

  extensionsBox = Place(new QGroupBox(U("登録拡張子"), ISO2VZI), 244, 128, 188, 114);
  grid = GroupGrid(extensionsBox);
  grid->setHorizontalSpacing(2);
  for (int i = 0; i < kExtSlots; i++) {  // three columns of four
    // The slots fill the grid column by column: slot 5 lands in row 1, column 1. The object names
    // count from 1 but the keys in the settings file from 0, so the box named EXT1 belongs to the
    // keys EXT0_NAME and EXT0_REG.
    EXT[i] = new QCheckBox(QString::fromLatin1(kExtCaptions[i]));
    EXT[i]->setObjectName(QStringLiteral("EXT%1").arg(i + 1));
    ExtBoxes[i] = EXT[i];
    grid->addWidget(EXT[i], i % 4, i / 4);
  }
  // A hidden slot keeps its place in the columns.
  for (QCheckBox* box : EXT) {
    // By default a layout closes up over a hidden widget, and the boxes after it would shift.
    QSizePolicy keep = box->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    box->setSizePolicy(keep);
  }
}

void SettingsWindow::BuildAboutPage() {
  About = new QWidget;
  pages->addTab(About, U(" あばうと(&A) "));
  logoImage = Place(new QLabel(About), 28, 16, 145, 73);
  // Drawn once, at the pixel ratio the window has while it is being built.
  logoImage->setPixmap(DrawLogo(devicePixelRatioF()));
  // The version of this program, as --version prints it.
  const char* texts[3] = {"VZI Utility", "Ver. " VZI_VERSION, "2000, 10/19"};
  QLabel** labels[3] = {&productLabel, &versionLabel, &dateLabel};
  // The three lines are 24 pixels apart, at y = 104, 128 and 152.
  for (int i = 0; i < 3; i++) {
    *labels[i] = Place(new QLabel(QString::fromLatin1(texts[i]), About), 8, 104 + 24 * i, 186, 20);
    (*labels[i])->setAlignment(Qt::AlignCenter);
    (*labels[i])->setFont(UiFont(kEnglishFont));
  }
  staffBox = Place(new QGroupBox(U("スタッフ"), About), 200, 6, 230, 236);
  staffScroll = new QScrollArea;
  GroupGrid(staffBox)->addWidget(staffScroll);
  staffScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  staffScroll->verticalScrollBar()->setSingleStep(16);
  // A style sheet without a selector also applies to the widgets inside, so the text gets the
  // white background as well as the area around it.
  staffScroll->setStyleSheet(QStringLiteral("background: white"));
  // The names as text, wrapped to the width the box leaves beside its
  // scroll bar: a picture wider than the box lost the ends of its lines.
  staffScroll->setWidgetResizable(true);
  staffText = new QLabel(StaffText());
  staffText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  staffText->setWordWrap(true);
  staffText->setFont(UiFont(kEnglishFont));
  staffText->setMargin(12);
  staffScroll->setWidget(staffText);
}

// ============================================================ language

// Alt letters for the check boxes and radio buttons, as the buttons and
// tabs have them: none twice on a page, nor one of the window's own (O, C,
// and the tabs' V, I, A) or a page's Refer (R). English captions underline a
// letter of their own; Japanese ones add it in brackets, as the buttons do,
// where the window has room for it. The extension boxes have none.
void SettingsWindow::GiveLetters() {
  // A letter may occur twice in the table when its controls are on different pages, as S, M and U
  // do. For a new entry, check the other controls of its page and the reserved letters.
  const struct {
    QAbstractButton* control;
    char letter;
    // With false the control has no access key at all in Japanese.
    bool roomInJapanese;  // the bracketed letter fits beside the Japanese caption
  } letters[] = {
      {iso_folder_specify, 'S', true},
      {iso_folder_same, 'M', true},
      {iso_folder_current, 'U', true},
      {block_size_2048, '2', false},
      {block_size_2336, '3', false},
      {block_size_2352, '5', false},
      {regist, 'G', false},
      {warn, 'W', true},
      {verbose, 'E', true},
      {single_bin, 'N', false},
      {vzi_folder_specify, 'S', true},
      {vzi_folder_same, 'M', true},
      {vzi_folder_current, 'U', true},
      {vzi_create_sub_folder, 'B', true},
      {query_track_list, 'E', false},
      {enable_mp3, '3', true},
      {overwrite, 'W', false},
  };
  for (const auto& l : letters) {
    QString caption = l.control->text();  // once more after a reload: its letter goes first
    // Recognises the bracketed form by its closing bracket and the ampersand two places before it:
    // "指定(&S)" loses its last four characters and becomes "指定". A caption ending in ordinary
    // brackets has no ampersand there and is kept.
    if (caption.size() >= 4 && caption.endsWith(QLatin1Char(')')) && caption[caption.size() - 3] == '&')
      caption.chop(4);
    // Removes the letter of an earlier English pass. Without this, repeated calls would pile up
    // ampersands.
    caption.remove(QLatin1Char('&'));
    if (IsJapanese) {
      if (l.roomInJapanese) caption += QStringLiteral("(&%1)").arg(QLatin1Char(l.letter));
    } else {
      // The first of the letter after the first character it would be odd on
      // ("2336": its second digit).
      int at =
          caption.indexOf(QLatin1Char(l.letter), l.control == block_size_2336 || l.control == block_size_2352,
                          Qt::CaseInsensitive);
      // "Overwrite image file directly" with W becomes "Over&write image file directly", and
      // "2336" with 3 becomes "2&336". A caption that lacks the letter is left without an access
      // key.
      if (at >= 0) caption.insert(at, QLatin1Char('&'));
    }
    l.control->setText(caption);
  }
}

// The Japanese captions come from the page builders, so that branch has only the letters to add.
// The change goes one way: after the English captions are set, nothing in this method brings the
// Japanese ones back.
void SettingsWindow::ApplyLanguage() {
  if (UserIsJapanese()) {
    // Must be set before GiveLetters, which picks the form of the letters by it.
    IsJapanese = 1;
    GiveLetters();
    return;
  }
  setFont(UiFont(kEnglishFont));
  okButton->setText(QStringLiteral("&OK"));
  cancelButton->setText(QStringLiteral("&Cancel"));
  extractFolderBox->setTitle(QStringLiteral("Output folder"));
  iso_folder_specify->setText(QStringLiteral("Specify"));
  iso_folder_ref->setText(QStringLiteral("&Refere"));
  iso_folder_same->setText(QStringLiteral("Same folder at VZI file"));
  iso_folder_current->setText(QStringLiteral("Current folder"));
  extractOptionsBox->setTitle(QStringLiteral("Other"));
  regist->setText(QStringLiteral("Regist VZI Right-Click Menu"));
  warn->setText(QStringLiteral("Warn at RAW (MODE2 XA) VZI"));
  verbose->setText(QStringLiteral("Verbose (view converting status)"));
  single_bin->setText(QStringLiteral("CUE/BIN: one BIN file for the disc"));
  packFolderBox->setTitle(QStringLiteral("Output folder"));
  vzi_folder_specify->setText(QStringLiteral("Specify"));
  vzi_folder_ref->setText(QStringLiteral("&Refere"));
  vzi_folder_same->setText(QStringLiteral("Same folder at ISO/XA file"));
  vzi_folder_current->setText(QStringLiteral("Current folder"));
  vzi_create_sub_folder->setText(QStringLiteral("Create sub folder"));
  packOptionsBox->setTitle(QStringLiteral("Etc. (conversion mode)"));
  query_track_list->setText(QStringLiteral("Edit track list before conversion"));
  enable_mp3->setText(QStringLiteral("Auto regist MP3 (not only WAV)"));
  overwrite->setText(QStringLiteral("Overwrite image file directly"));
  // Replaces the texts in place. Clearing and refilling the list would lose the selected
  // compression method.
  compress->setItemText(0, QStringLiteral("Uncompressed"));
  compress->setItemText(1, QStringLiteral("Compress"));
  compress->setItemText(2, QStringLiteral("High Compress"));
  compress_level->setToolTip(QStringLiteral("High Compress level (1 fast - 9 small)"));
  for (QLabel* suffix : {block_2048_suffix, block_2336_suffix, block_2352_suffix})
    suffix->setToolTip(
        QStringLiteral("Right-click (or Tab to it, then the menu key or Space) to choose the extension"));
  extensionsBox->setTitle(QStringLiteral("Extensions"));
  pages->setTabText(2, QStringLiteral(" &About "));
  staffBox->setTitle(QStringLiteral("Stuff"));
  folderDialog->Caption = "Select output folder";
  IsJapanese = 0;
  // Comes after the captions, because setText would wipe out letters added earlier.
  GiveLetters();
}

// ============================================================ settings

// The folder group of a page from a folder mode (0 named, 1 the source's, 2 current).
void SettingsWindow::ShowFolderMode(int mode, QRadioButton* specify, QRadioButton* same,
                                    QRadioButton* current) {
  (mode == 0 ? specify : mode == 2 ? current : same)->setChecked(true);
}

// The reverse of ShowFolderMode. The third button need not be passed: if neither of these two is
// checked, the mode is 2. A mode outside 0 to 2 is shown as "same folder" and so reads back as 1.
int SettingsWindow::FolderModeShown(QRadioButton* specify, QRadioButton* same) {
  return specify->isChecked() ? 0 : same->isChecked() ? 1 : 2;
}

// Setting the radio buttons fires their toggled signals when the state changes, and that enables
// or disables the folder fields. Any option added here needs its counterpart in OptionsShown.
void SettingsWindow::ShowOptions(const ConversionOptions& o) {
  iso_folder_name->setText(QString::fromStdString(o.trackFolderName));
  ShowFolderMode(o.trackFolderMode, iso_folder_specify, iso_folder_same, iso_folder_current);
  (o.rawBlockSize == 2048   ? block_size_2048
   : o.rawBlockSize == 2352 ? block_size_2352
                            : block_size_2336)
      ->setChecked(true);
  block_2048_suffix->setText(QString::fromStdString(o.suffix2048));
  block_2336_suffix->setText(QString::fromStdString(o.suffix2336));
  block_2352_suffix->setText(QString::fromStdString(o.suffix2352));
  warn->setChecked(o.rawWarning);
  verbose->setChecked(o.verbose);
  single_bin->setChecked(o.singleBin);
  vzi_folder_name->setText(QString::fromStdString(o.imageFolderName));
  ShowFolderMode(o.imageFolderMode, vzi_folder_specify, vzi_folder_same, vzi_folder_current);
  vzi_create_sub_folder->setChecked(o.imageSubFolder);
  query_track_list->setChecked(o.reviewTracks);
  overwrite->setChecked(o.inPlace);
  // The position in the list is the method number, so the order of the items must not change.
  compress->setCurrentIndex(o.compression.method);
  compress_level->setValue(o.compression.level);
  // Set explicitly, since the combo box sends no signal when the stored method equals the index it
  // already has.
  compress_level->setEnabled(o.compression.method == 2);
  enable_mp3->setChecked(o.mp3Tracks);
}

// Starts from a default ConversionOptions, so a field that is not read from a control here goes to
// the settings file with its default value, whatever the file held before.
ConversionOptions SettingsWindow::OptionsShown() const {
  ConversionOptions o;
  o.trackFolderMode = FolderModeShown(iso_folder_specify, iso_folder_same);
  o.trackFolderName = iso_folder_name->text().toStdString();
  o.rawBlockSize = block_size_2048->isChecked() ? 2048 : block_size_2352->isChecked() ? 2352 : 2336;
  o.suffix2048 = block_2048_suffix->text().toStdString();
  o.suffix2336 = block_2336_suffix->text().toStdString();
  o.suffix2352 = block_2352_suffix->text().toStdString();
  o.rawWarning = warn->isChecked();
  o.verbose = verbose->isChecked();
  o.singleBin = single_bin->isChecked();
  o.imageFolderMode = FolderModeShown(vzi_folder_specify, vzi_folder_same);
  o.imageFolderName = vzi_folder_name->text().toStdString();
  o.imageSubFolder = vzi_create_sub_folder->isChecked();
  o.reviewTracks = query_track_list->isChecked();
  o.inPlace = overwrite->isChecked();
  o.compression.method = compress->currentIndex();
  // Read even while the spin box is disabled, so the level survives a switch to another
  // compression method and back.
  o.compression.level = compress_level->value();
  o.mp3Tracks = enable_mp3->isChecked();
  return o;
}

// The options are read as every run reads them, correcting in the file at
// once what the program cannot use (also when the window is never shown).
void SettingsWindow::LoadSettings() {
  ShowOptions(ReadConversionOptions(settings_));
  // The tick shows what the last OK stored in the settings file; the actual registration is not
  // looked up.
  regist->setChecked(settings_->ReadBool("VZI2ISO_MISC", "REGIST", false));
  // Must be read before LoadExtensionSlots, which uses it to decide what an empty slot means. A
  // file without the entry counts as version 0.
  SettingsVersion = settings_->ReadInteger("THIS_FILE", "VERSION", 0);
  LoadExtensionSlots();
  pages->setCurrentIndex(0);
  ApplyLanguage();
}

void SettingsWindow::LoadExtensionSlots() {
  // With no stored extensions the boxes keep their built-in captions, unticked. Those captions
  // already include the later additions, so the version is set to the current one and nothing is
  // added twice.
  if (settings_->ReadSectionKeys("ISO2VZI_EXT").empty()) {
    SettingsVersion = kSettingsLayoutVersion;
    return;
  }
  for (int i = 0; i < kExtSlots; i++) {
    // A missing name and an empty one are treated alike: the slot is either filled with a newer
    // extension or hidden.
    std::string name = settings_->ReadString("ISO2VZI_EXT", "EXT" + std::to_string(i) + "_NAME", "");
    QCheckBox* box = ExtBoxes[i];
    box->setText(QString::fromStdString(name));
    if (!name.empty()) {
      box->setChecked(settings_->ReadBool("ISO2VZI_EXT", "EXT" + std::to_string(i) + "_REG", false));
      box->setVisible(true);
    } else if (SettingsVersion < kSettingsLayoutVersion) {
      // The extension that the next layout version added fills the empty slot.
      int v = SettingsVersion < 0 ? 0 : SettingsVersion;
      // A negative version counts as 0, which keeps the index inside the table. The new extension
      // starts unticked, so it is not registered until the user asks for it.
      box->setText(QString::fromLatin1(kAddedByVersion[v]));
      box->setChecked(false);
      box->setVisible(true);
      // One version step per empty slot. A version 4 file with names in slots 0 to 8 gets ".TOC"
      // in slot 9 (now version 5) and ".MDS" in slot 10 (now version 6). The new number stays in
      // memory until OkClicked saves it together with the names.
      SettingsVersion = v + 1;
    } else {
      // The file is up to date, so the empty slot is really unused. Hiding it also makes OkClicked
      // pass over it.
      box->setChecked(false);
      box->setVisible(false);
    }
  }
}

// An empty "Specify" folder would put the output at the root of the file
// system: OK refuses it and shows the field to fill in.
bool SettingsWindow::RefuseEmptyFolder(QRadioButton* specify, QLineEdit* name, QWidget* page) {
  // True means refused, and the caller must stop. An empty name is no obstacle while another
  // folder mode is selected.
  if (!specify->isChecked() || !name->text().isEmpty()) return false;
  // The page comes to the front first, so the user sees the field the message is about and it can
  // take the focus afterwards.
  pages->setCurrentWidget(page);
  ShowMessage(*messages_, CatalogueMessage(MessageId::NoOutputFolder, IsJapanese != 0));
  name->setFocus();
  return true;
}

// Both folder checks come before the first write, so a refusal leaves the settings and
// registrations untouched and the window open. The second page is checked only if the first one
// passes, which gives one message at a time.
void SettingsWindow::OkClicked() {
  if (RefuseEmptyFolder(iso_folder_specify, iso_folder_name, VZI2ISO) ||
      RefuseEmptyFolder(vzi_folder_specify, vzi_folder_name, ISO2VZI))
    return;
  // Saved along with the slot names below. If the names were stored without the new version, the
  // next load would still treat empty slots as places for additions.
  settings_->WriteInteger("THIS_FILE", "VERSION", SettingsVersion);
  WriteConversionOptions(settings_, OptionsShown());
  if (regist->isChecked())
    RegisterImageType(this);
  else
    UnregisterImageType(this);
  settings_->WriteBool("VZI2ISO_MISC", "REGIST", regist->isChecked());
  for (int i = 0; i < kExtSlots; i++) {
    QCheckBox* box = ExtBoxes[i];
    // Asks for the box's own state. A slot that LoadExtensionSlots made visible is counted even
    // while another tab is in front, where isVisible would be false. The keys of a skipped slot
    // are not touched.
    if (box->isHidden()) continue;
    std::string caption = box->text().toStdString();
    settings_->WriteString("ISO2VZI_EXT", "EXT" + std::to_string(i) + "_NAME", caption);
    settings_->WriteBool("ISO2VZI_EXT", "EXT" + std::to_string(i) + "_REG", box->isChecked());
    // Unticked extensions are unregistered on every OK, not just when the tick has changed.
    if (box->isChecked())
      RegisterTrackType(this, caption);
    else
      UnregisterTrackType(this, caption);
  }
  // Runs once, after the image type and the extensions have been dealt with, and not once per
  // extension.
  ExportDesktopIntegration(*registry_, ProgramPathForVerbs());
  close();
}

// Nothing has to be undone, because edits stay in the controls until OkClicked writes them.
void SettingsWindow::CancelClicked() {
  close();
}

// ============================================================ controls

void SettingsWindow::iso_folder_specifyClick() {
  // Shared by the three radio buttons of the group, so it asks the "specify" button directly.
  bool on = iso_folder_specify->isChecked();
  iso_folder_name->setEnabled(on);
  iso_folder_ref->setEnabled(on);
}

void SettingsWindow::vzi_folder_specifyClick() {
  bool on = vzi_folder_specify->isChecked();
  vzi_folder_name->setEnabled(on);
  vzi_folder_ref->setEnabled(on);
}

void SettingsWindow::Browse(QLineEdit* name) {
  // With an empty field no start folder is set here.
  if (!name->text().isEmpty()) folderDialog->SetStartDir(name->text().toStdString());
  // The field changes only when Execute reports success; otherwise the old name stays.
  if (folderDialog->Execute()) name->setText(QString::fromStdString(folderDialog->Directory()));
}

void SettingsWindow::iso_folder_refClick() {
  Browse(iso_folder_name);
}
void SettingsWindow::vzi_folder_refClick() {
  Browse(vzi_folder_name);
}

// Receives the events of the suffix labels before they do. What it does not handle goes on to
// QDialog, so other keys such as Tab keep working.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  if (label && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Opens the menu at the label's lower left corner, since a key press has no position of its
      // own.
      ShowSuffixMenu(label, QPoint(0, label->height()));
      // Stops the key here. Enter would otherwise travel up to the dialog and press OK, the
      // default button.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void SettingsWindow::ShowSuffixMenu(QLabel* label, const QPoint& at) {
  // Has to be stored before popup, which returns at once; the choice arrives later through the
  // menu's triggered signal.
  suffixTarget_ = label;
  // Ticks the item equal to the label's text. If the settings file holds a suffix that is not in
  // the menu, no item is ticked.
  for (QAction* item : image_suffix) item->setChecked(item->text() == label->text());
  suffix_select->popup(label->mapToGlobal(at));
}

void SettingsWindow::set_image_suffix(QAction* item) {
  // Changes the label alone. The new suffix reaches the settings file when OkClicked calls
  // OptionsShown, so Cancel drops it.
  if (suffixTarget_) suffixTarget_->setText(item->text());
}
