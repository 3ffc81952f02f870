// Message boxes in a graphical session: QMessageBox with the icon and the
// buttons the message asks for.
#include "message_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <QPushButton>
#include <QString>

#include "language.h"

namespace {

// A message breaks only at its own line ends while its longest line fits the
// width a box may take: the box would otherwise wrap it at about 420 pixels,
// and wrapping breaks Japanese lines inside words. A longer line (a long
// path) still wraps.
void KeepLineEnds(QMessageBox* box, const std::string& text) {
  QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!label || !screen) return;
  QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  // The widest box Qt lays out without squeezing, less the icon's room.
  const int room = std::min(screen->availableGeometry().width() - 480, 1000) - 100;
  if (widest <= room) label->setMinimumWidth(widest + 2);
}

}  // namespace

int ShowInMessageBox(const MessageRequest& r) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(r.title));
  box.setText(QString::fromStdString(r.text));
  switch (r.icon) {
    case MsgIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  KeepLineEnds(&box, r.text);
  const bool japanese = UserIsJapanese();
  if (r.buttons == MsgButtons::StopContinue) {
    // OK / Cancel read the other way round here ("Cancel" the stop?).
    QPushButton* stop =
        box.addButton(QString::fromUtf8(japanese ? "中止(&S)" : "&Stop"), QMessageBox::AcceptRole);
    QPushButton* go =
        box.addButton(QString::fromUtf8(japanese ? "続行(&C)" : "&Continue"), QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.setEscapeButton(go);
    box.exec();
    return box.clickedButton() == stop ? kIdOk : kIdCancel;
  }
  // Alt letters, as every button of the windows has.
  box.setStandardButtons(QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8(japanese ? "OK(&O)" : "&OK"));
  if (r.buttons == MsgButtons::OkCancel) {
    box.addButton(QMessageBox::Cancel)->setText(QString::fromUtf8(japanese ? "キャンセル(&C)" : "&Cancel"));
    box.setEscapeButton(QMessageBox::Cancel);
  }
  return box.exec() == QMessageBox::Ok ? kIdOk : kIdCancel;
}
