// Messages and questions: the terminal's form here, the window's form
// installed by the graphical front end, so that a terminal run never needs Qt.
#include "message_box.h"

#include "text_encoding.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

MessageHandler handler;
bool terminal = false;
int (*windowShower)(const MessageRequest&) = nullptr;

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
  // By stdio, not iostreams: the streams' set-up would cost every run's
  // start, also the runs that never ask.
  std::string line;
  int c;
  while ((c = getchar()) != EOF && c != '\n') line += char(c);
  if (c == EOF && line.empty()) {
    clearerr(stdin);
    return false;  // end of input: a refusal
  }
  size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
  std::string answer = a == std::string::npos ? "" : line.substr(a, b - a + 1);
  return strcasecmp(answer.c_str(), "ok") == 0;
}

int ShowMessage(const MessageRequest& request) {
  // Messages name files and quote what they hold: shown, never obeyed.
  MessageRequest shown = request;
  shown.title = ShownText(request.title);
  shown.text = ShownText(request.text, true);
  if (handler) return handler(shown);
  return terminal || !windowShower ? ShowInTerminal(shown) : windowShower(shown);
}

void SetMessageHandler(MessageHandler h) {
  handler = std::move(h);
}

void SetWindowMessageShower(int (*shower)(const MessageRequest&)) {
  windowShower = shower;
}

bool HasDisplay() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool TerminalFrontEnd() {
  return terminal;
}
void SetTerminalFrontEnd(bool t) {
  terminal = t;
}
