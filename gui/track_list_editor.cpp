#include "track_list_editor.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cstdio>

#include "disc_image.h"
#include "image_report.h"
#include "language.h"
#include "minimise.h"
#include "message_request.h"
#include "message_catalogue.h"
#include "path_utils.h"
#include "settings_file.h"
#include "window_placement.h"
#include "track_list.h"
#include "window_fonts.h"
#include "text_encoding.h"

namespace {

const char* kSection = "TRACK_SETUP";
constexpr int kExecuteFromBottom = 353 - 304;  // execute's distance from the window's foot, as designed

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

template <typename T>
T* Place(T* w, int x, int y, int width, int height) {
  w->setGeometry(x, y, width, height);
  return w;
}

// "A(*.a, *.b)|*.a;*.b|C|*.*" as Qt name filters "A (*.a *.b)", "C (*.*)". Qt
// shows a filter's text as it is and takes its patterns from the last
// parentheses, so the name's own list of patterns gives way to the real one.
QStringList QtFilters(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    if (name.endsWith(')') && name.contains('(')) name.truncate(name.lastIndexOf('('));
    out << name.trimmed() + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  }
  return out;
}

}  // namespace

TrackListEditor::TrackListEditor(SettingsFile* settings, MessageSink* messages, QWidget* parent)
    : QDialog(parent), settings_(settings), messages_(messages) {
  setWindowTitle(U("トラック設定"));
  setFont(UiFont(kJapaneseFont));
  resize(532, 353);
  outputRule = Place(new QFrame(this), 0, 0, 532, 49);
  outputRule->setFrameShape(QFrame::NoFrame);
  auto* line = Place(new QFrame(outputRule), 0, 47, 4000, 2);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  outputLabel = Place(new QLabel(U("出力ファイル："), this), 8, 14, 71, 20);
  outputLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  output_file_edit = Place(new QLineEdit(this), 84, 14, 349, 20);
  change_output = Place(new QPushButton(U("参照(&R)"), this), 448, 12, 73, 24);
  track_view = Place(new QTreeWidget(this), 8, 60, 425, 286);
  track_view->setColumnCount(4);
  track_view->setHeaderLabels({U("ファイル名"), U("種類"), U("開始アドレス"), U("終了アドレス")});
  track_view->setRootIsDecorated(false);
  track_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  track_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  track_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  track_view->header()->setSectionsClickable(false);
  track_view->header()->setStretchLastSection(false);
  track_view->headerItem()->setTextAlignment(2, Qt::AlignRight);
  track_view->headerItem()->setTextAlignment(3, Qt::AlignRight);
  track_view->setAcceptDrops(true);
  track_view->viewport()->setAcceptDrops(true);
  track_view->viewport()->installEventFilter(this);
  track_view->installEventFilter(this);  // the Delete key
  const char* captions[6] = {"▲(&U)", "▼(&D)", "追加(&A)", "削除(&E)", "整列(&S)", "実行(&X)"};
  QPushButton** buttons[6] = {&up, &down, &add, &del, &sort, &execute};
  const int tops[6] = {64, 96, 136, 168, 208, 304};
  for (int i = 0; i < 6; i++)
    *buttons[i] = Place(new QPushButton(U(captions[i]), this), 448, tops[i], 73, 24);
  // No button is pressed by an Enter meant for another control: execute only
  // runs when pressed itself (keyPressEvent).
  for (QPushButton* b : {up, down, add, del, sort, execute, change_output}) b->setAutoDefault(false);
  up->setObjectName(QStringLiteral("up"));
  down->setObjectName(QStringLiteral("down"));
  up->setEnabled(false);
  down->setEnabled(false);
  del->setEnabled(false);
  for (QWidget* w :
       std::vector<QWidget*>{track_view, up, down, add, del, execute, sort, output_file_edit, change_output})
    w->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(track_view, up);
  setTabOrder(up, down);
  setTabOrder(down, add);
  setTabOrder(add, del);
  // As on screen: execute is the last button of the column.
  setTabOrder(del, sort);
  setTabOrder(sort, execute);
  setTabOrder(execute, output_file_edit);
  setTabOrder(output_file_edit, change_output);

  connect(up, &QPushButton::clicked, this, [this] { moveClick(false); });
  connect(down, &QPushButton::clicked, this, [this] { moveClick(true); });
  connect(add, &QPushButton::clicked, this, &TrackListEditor::addClick);
  connect(del, &QPushButton::clicked, this, &TrackListEditor::delClick);
  connect(sort, &QPushButton::clicked, this, &TrackListEditor::sortClick);
  connect(execute, &QPushButton::clicked, this, &TrackListEditor::executeClick);
  connect(change_output, &QPushButton::clicked, this, &TrackListEditor::change_outputClick);
  connect(track_view, &QTreeWidget::itemSelectionChanged, this, &TrackListEditor::track_viewChange);
  connect(output_file_edit, &QLineEdit::textEdited, this, [this] { edited_ = true; });

  inputFilter_ =
      "全てのファイル(*.*)|*.*|トラックイメージ(*.ISO, *.XA, *.IMG)|*.ISO;*.XA;*.IMG|音声ファイル(*.WAV, "
      "*.MP3)|*.WAV;*.MP3";
  outputFilter_ = "VZI ファイル(*.VZI)|*.VZI|全てのファイル|*.*";
  int w = track_view->width();
  const int widths[4] = {200, 40, 80, 80};
  for (int c = 0; c < 4; c++) track_view->setColumnWidth(c, w * widths[c] / 425);
  minWidth = lastWidth = width();
  minHeight = lastHeight = height();
  setMinimumSize(minWidth, minHeight);
  LoadWindowPlacement();
  ApplyLanguage();
  PlaceOutputRow();
}

// The label takes the width its caption needs (the Japanese one is wider than
// the design's box) and the output box the rest, up to the design's right edge
// (a stored width reaches the box through the first resize, when shown).
void TrackListEditor::PlaceOutputRow() {
  const int right = 84 + 349;
  int labelWidth = std::max(71, outputLabel->sizeHint().width());
  outputLabel->setGeometry(8, 14, labelWidth, 20);
  output_file_edit->setGeometry(8 + labelWidth + 5, 14, right - (8 + labelWidth + 5), 20);
}

void TrackListEditor::ApplyLanguage() {
  if (UserIsJapanese()) {
    IsJapanese = 1;
    return;
  }
  IsJapanese = 0;
  setFont(UiFont(kEnglishFont));
  setWindowTitle(QStringLiteral("Track Edit"));
  outputLabel->setText(QStringLiteral("Output :  "));
  change_output->setText(QStringLiteral("&Refer"));
  track_view->setHeaderLabels(
      {QStringLiteral("Filename"), QStringLiteral("Type"), QStringLiteral("Start"), QStringLiteral("End")});
  up->setText(QStringLiteral("&UP"));
  down->setText(QStringLiteral("&DOWN"));
  add->setText(QStringLiteral("&ADD"));
  del->setText(QStringLiteral("D&EL"));
  sort->setText(QStringLiteral("&SORT"));
  execute->setText(QStringLiteral("E&XEC"));
  inputFilter_ =
      "All file (*.*)|*.*|Track image (*.ISO, *.XA, *.IMG)|*.ISO;*.XA;*.IMG|Sound file (*.WAV, "
      "*.MP3)|*.WAV;*.MP3";
  outputFilter_ = "VZI File (*.VZI)|*.VZI|All file (*.*)|*.*";
}

// ============================================================ placement

void TrackListEditor::LoadWindowPlacement() {
  RestorePlacement(this, *settings_, kSection, minWidth, minHeight);
}

void TrackListEditor::SaveWindowPlacement() {
  SavePlacement(this, settings_, kSection);
}

void TrackListEditor::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  int dw = width() - lastWidth, dh = height() - lastHeight;
  int left = width() - up->width() - 19;
  for (QPushButton* b : {up, down, del, add, sort, execute, change_output}) b->move(left, b->y());
  execute->move(left, height() - kExecuteFromBottom);  // stays at the foot of the list
  output_file_edit->resize(output_file_edit->width() + dw, output_file_edit->height());
  track_view->resize(track_view->width() + dw, track_view->height() + dh);
  track_view->setColumnWidth(0, track_view->columnWidth(0) + dw);
  outputRule->resize(width(), outputRule->height());
  lastWidth = width();
  lastHeight = height();
}

void TrackListEditor::done(int result) {
  if (isVisible()) SaveWindowPlacement();
  QDialog::done(result);
}

// ============================================================ the list

std::vector<std::string> TrackListEditor::RowTexts(const DiscImage& im, int row) {
  return TrackListRow(im, row);
}

void TrackListEditor::ShowTrackItem(int row) {
  QTreeWidgetItem* item = track_view->topLevelItem(row);
  if (!item) return;
  std::vector<std::string> texts = RowTexts(*image, row);
  for (int c = 0; c < 4; c++) item->setText(c, QString::fromStdString(ShownText(texts[size_t(c)])));
  item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  // A row as tall as the font's line and a little room: the style's own
  // height cut the underscores of names off in the Japanese font.
  item->setSizeHint(
      0, QSize(0, QFontMetrics(track_view->font()).lineSpacing() + 6));  // a width below 0 voids it
}

void TrackListEditor::LoadTrackList(DiscImage* im) {
  image = im;
  // The data tracks of an existing image name no file: the image's folder then.
  inputFolder = im->trackCount > 0 ? FolderOf(im->tracks[0].sourcePath.c_str()) : std::string();
  if (inputFolder.empty() && !im->path.empty()) inputFolder = FolderOf(im->path.c_str());
  track_view->setUpdatesEnabled(false);
  track_view->clear();
  for (int r = 0; r < im->trackCount; r++) {
    track_view->addTopLevelItem(new QTreeWidgetItem);
    ShowTrackItem(r);
  }
  track_view->setUpdatesEnabled(true);
  output_file_edit->setText(QString::fromStdString(im->path));
  FormShow();
  edited_ = false;
}

void TrackListEditor::FormShow() {
  int rows = track_view->topLevelItemCount();
  execute->setEnabled(rows >= 1);
  sort->setEnabled(rows >= 2);
  add->setEnabled(rows < vzi::kMaxTracks);
}

static int FirstSelectedRow(QTreeWidget* view) {
  for (int r = 0; r < view->topLevelItemCount(); r++)
    if (view->topLevelItem(r)->isSelected()) return r;
  return -1;
}

// In edit mode a data track's blocks are stored for its address, so an
// exchange that would change the start of a data track is not offered.
void TrackListEditor::SetEditMode(int mode) {
  EditMode = mode;
  output_file_edit->setEnabled(mode == 0);
  change_output->setEnabled(mode == 0);
}

bool TrackListEditor::MayExchange(int i) const {
  return !EditMode || SwapKeepsDataStarts(image, i);
}

void TrackListEditor::track_viewChange() {
  int first = FirstSelectedRow(track_view), last = track_view->topLevelItemCount() - 1;
  if (first < 0) {
    up->setEnabled(false);
    down->setEnabled(false);
    del->setEnabled(false);
  } else if (first == 0) {
    up->setEnabled(false);
    down->setEnabled(MayExchange(1));  // with one row only, pressing it changes nothing
    del->setEnabled(AnySelectedMayGo());
  } else {
    up->setEnabled(MayExchange(first));
    down->setEnabled(first != last && MayExchange(first + 1));
    del->setEnabled(AnySelectedMayGo());
  }
}

// In edit mode only audio tracks may be deleted: DEL (and the Delete key)
// stay off while only data tracks are selected.
bool TrackListEditor::AnySelectedMayGo() const {
  for (int r = 0; r < track_view->topLevelItemCount(); r++)
    if (track_view->topLevelItem(r)->isSelected() && (!EditMode || image->tracks[r].type == kTrackAudio))
      return true;
  return false;
}

void TrackListEditor::moveClick(bool isDown) {
  int i = FirstSelectedRow(track_view);
  if (i < 0) return;
  int j = isDown ? i + 1 : i;
  if (j >= 1 && j < image->trackCount && !MayExchange(j)) {
    ShowError(MessageId::EditNoDataMove);
    return;
  }
  if (!SwapWithPrevious(image, j)) return;
  edited_ = true;
  for (int r = j - 1; r < image->trackCount; r++) ShowTrackItem(r);
  QTreeWidgetItem* moved = track_view->topLevelItem(isDown ? j : j - 1);
  track_view->setCurrentItem(moved, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  track_view->scrollToItem(moved);
  KeepFocusOnList();
}

// A pressed button that the new selection disables would hand the focus to
// the next button in the chain (add, or execute): it goes to the list.
void TrackListEditor::KeepFocusOnList() {
  QWidget* focus = focusWidget();
  if (!focus || !focus->isEnabled() || qobject_cast<QPushButton*>(focus))
    track_view->setFocus(Qt::OtherFocusReason);
}

void TrackListEditor::ShowError(MessageId id) {
  ShowMessage(*messages_, CatalogueMessage(id, IsJapanese != 0));
}

void TrackListEditor::delClick() {
  int i = FirstSelectedRow(track_view);
  if (i < 0) return;
  int removed = 0, rows = track_view->topLevelItemCount();
  int next = i;  // the row that follows the first track taken out
  for (int k = i; k < rows; k++) {
    if (!track_view->topLevelItem(k)->isSelected()) continue;
    if (EditMode && image->tracks[k - removed].type != kTrackAudio) {
      ShowError(MessageId::EditNoDataDelete);
      continue;
    }
    if (removed == 0) next = k;
    RemoveTrack(image, k - removed);
    removed++;
    edited_ = true;
  }
  track_view->clearSelection();
  track_view->setUpdatesEnabled(false);
  for (int n = 0; n < removed; n++) delete track_view->takeTopLevelItem(track_view->topLevelItemCount() - 1);
  for (int r = i; r < image->trackCount; r++) ShowTrackItem(r);
  track_view->setUpdatesEnabled(true);
  // The keyboard goes on from where the tracks were taken out: the next row
  // is selected, so Delete again takes it too.
  if (QTreeWidgetItem* here = track_view->topLevelItem(std::min(next, image->trackCount - 1)))
    track_view->setCurrentItem(here, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  FormShow();
  KeepFocusOnList();
}

bool TrackListEditor::RefusedInEditMode(const std::string& path) {
  if (!EditMode || HasExtension(path.c_str(), ".wav") || HasExtension(path.c_str(), ".mp3")) return false;
  // A track image is a data track; anything else (a text file) is no track at all.
  static const char* kTrackImages[] = {".iso", ".xa", ".img", ".bin", ".raw", ".mdf", ".nrg", ".cdi"};
  bool trackImage = false;
  for (const char* ext : kTrackImages) trackImage = trackImage || HasExtension(path.c_str(), ext);
  if (trackImage) {  // the refusal names the file: a drop may hold several
    MessageRequest refusal = CatalogueMessage(MessageId::EditNoDataAdd, IsJapanese != 0);
    refusal.text += "\n\n" + ShownText(path);
    ShowMessage(*messages_, refusal);
  } else
    ShowMessage(*messages_, CatalogueMessage(MessageId::NotAudioFile, IsJapanese != 0, path));
  return true;
}

// 1 added, 0 failed (the message is shown), -1 refused in edit mode.
int TrackListEditor::AddOne(const std::string& path, bool scroll) {
  if (RefusedInEditMode(path)) return -1;
  const bool full = image->trackCount >= vzi::kMaxTracks;
  if (!AddTrackFile(image, path.c_str())) {
    MessageRequest refusal = CatalogueMessage(MessageId::CannotAddTrack, IsJapanese != 0, path);
    // Why, as far as the list knows: it is full, or the file is no track.
    refusal.text += "\n\n" + CatalogueText(full ? MessageId::TrackListFull : MessageId::NotATrackFile,
                                           IsJapanese != 0, FileNamePart(path.c_str()));
    messageText = refusal.text;
    ShowMessage(*messages_, refusal);
    return 0;
  }
  auto* item = new QTreeWidgetItem;
  track_view->addTopLevelItem(item);
  ShowTrackItem(image->trackCount - 1);
  edited_ = true;
  if (scroll) track_view->scrollToItem(item);
  return 1;
}

void TrackListEditor::AddFiles(const std::vector<std::string>& paths) {
  track_view->clearSelection();
  for (const std::string& p : paths)
    if (AddOne(p, true) == 0) break;  // a failure ends the dialog's list
}

void TrackListEditor::addClick() {
  track_view->setUpdatesEnabled(false);
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::ReadOnly, false);
  QStringList filters = QtFilters(inputFilter_);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.value(2));
  if (!inputFolder.empty()) dialog.setDirectory(QString::fromStdString(inputFolder));
  bool chosen = dialog.exec() == QDialog::Accepted;
  // The next dialog opens where this one was left, as the file dialogs of
  // the original platform remembered.
  inputFolder = dialog.directory().absolutePath().toStdString() + kPathSeparator;
  if (chosen) {
    std::vector<std::string> paths;
    for (const QString& f : dialog.selectedFiles()) paths.push_back(f.toStdString());
    AddFiles(paths);
  }
  track_view->setUpdatesEnabled(true);
  FormShow();
}

void TrackListEditor::DropDst1FileDrop(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) AddOne(p, false);  // a failure does not stop the others
  FormShow();
}

bool TrackListEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == track_view && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
      if (del->isEnabled()) delClick();  // the same rules as DEL: data tracks stay in edit mode
      return true;
    }
  }
  if (watched == track_view->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* e = static_cast<QDropEvent*>(event);
      if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths;
      for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
      e->acceptProposedAction();
      DropDst1FileDrop(paths);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TrackListEditor::sortClick() {
  track_view->clearSelection();
  if ((EditMode ? SortAudioTracks(image) : SortTracks(image)) > 0) {
    edited_ = true;
    track_view->setUpdatesEnabled(false);
    for (int r = 0; r < image->trackCount; r++) ShowTrackItem(r);
    track_view->setUpdatesEnabled(true);
  }
}

// Two tracks that would share sectors make a corrupt image: named, and the
// list goes back to the user.
bool TrackListEditor::ShowOverlap() {
  int first, second;
  if (!FindOverlappingTracks(image, &first, &second)) return false;
  ShowMessage(*messages_, CatalogueMessage(MessageId::OverlappingTracks, IsJapanese != 0, first + 1,
                                           FileNamePart(image->tracks[first].sourcePath.c_str()), second + 1,
                                           FileNamePart(image->tracks[second].sourcePath.c_str())));
  return true;
}

void TrackListEditor::executeClick() {
  if (ShowOverlap()) return;
  outputPath_ = output_file_edit->text().toStdString();
  image->path = outputPath_;
  done(1);
}

void TrackListEditor::change_outputClick() {
  std::string current = output_file_edit->text().toStdString();
  QFileDialog dialog(this);
  // A save dialog: the image to be written usually does not exist yet, and its
  // name is typed. The packing asks itself before it replaces a file.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(QStringLiteral("vzi"));
  dialog.setNameFilters(QtFilters(outputFilter_));
  dialog.setDirectory(QString::fromStdString(FolderOf(current.c_str())));
  dialog.selectFile(QString::fromStdString(current));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    output_file_edit->setText(dialog.selectedFiles().first());
}

// ============================================================ showing

int TrackListEditor::ShowEditor() {
  return exec();
}

// Closing without EXEC throws the edits away (and the packing or editing
// with them): asked first when there are any.
void TrackListEditor::reject() {
  if (edited_ &&
      ShowMessage(*messages_, CatalogueMessage(MessageId::DiscardTrackEdits, IsJapanese != 0)) != kIdOk)
    return;
  QDialog::reject();
}

// Enter presses the button that has the focus and nothing else: the dialog
// has no default button, so an Enter in the list never runs execute.
void TrackListEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button && button->isEnabled()) button->click();
    return;
  }
  QDialog::keyPressEvent(event);  // Esc cancels
}

void TrackListEditor::changeEvent(QEvent* event) {
  MinimiseWithApplication(this, event);
  QDialog::changeEvent(event);
}
