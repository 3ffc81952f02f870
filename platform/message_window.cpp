// Message boxes in a graphical session: QMessageBox with the icon and the
// buttons the message asks for.
#include "message_window.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "language.h"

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
  if (r.buttons == MsgButtons::StopContinue) {
    // OK / Cancel read the other way round here ("Cancel" the stop?).
    bool japanese = UserIsJapanese();
    QPushButton* stop =
        box.addButton(QString::fromUtf8(japanese ? "中止(&S)" : "&Stop"), QMessageBox::AcceptRole);
    QPushButton* go =
        box.addButton(QString::fromUtf8(japanese ? "続行(&C)" : "&Continue"), QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.setEscapeButton(go);
    box.exec();
    return box.clickedButton() == stop ? kIdOk : kIdCancel;
  }
  if (r.buttons == MsgButtons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  return box.exec() == QMessageBox::Ok ? kIdOk : kIdCancel;
}
