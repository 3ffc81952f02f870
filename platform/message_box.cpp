#include "message_box.h"

#include <strings.h>

#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

MessageHandler handler;
bool terminal = false;

int ShowInWindow(const MessageRequest& r) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(r.title));
  box.setText(QString::fromStdString(r.text));
  switch (r.icon) {
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
  }
  if (r.buttons == MsgButtons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  return box.exec() == QMessageBox::Ok ? kIdOk : kIdCancel;
}

int ShowInTerminal(const MessageRequest& r) {
  fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
  fflush(stderr);
  if (r.buttons == MsgButtons::Ok) return kIdOk;
  return AskOnTerminal("[ok/cancel] ") ? kIdOk : kIdCancel;
}

}  // namespace

bool AskOnTerminal(const std::string& prompt) {
  fprintf(stderr, "%s", prompt.c_str());
  fflush(stderr);
  std::string line;
  if (!std::getline(std::cin, line)) {
    std::cin.clear();
    return false;  // end of input: a refusal
  }
  size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
  std::string answer = a == std::string::npos ? "" : line.substr(a, b - a + 1);
  return strcasecmp(answer.c_str(), "ok") == 0;
}

int ShowMessage(const MessageRequest& request) {
  if (handler) return handler(request);
  return terminal ? ShowInTerminal(request) : ShowInWindow(request);
}

void SetMessageHandler(MessageHandler h) { handler = std::move(h); }

bool HasDisplay() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool TerminalFrontEnd() { return terminal; }
void SetTerminalFrontEnd(bool t) { terminal = t; }
