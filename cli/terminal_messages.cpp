// Messages and questions in the terminal (see terminal_messages.h).
#include "terminal_messages.h"

#include <strings.h>

#include <cstdio>
#include <string>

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

int TerminalMessages::Show(const MessageRequest& r) {
  fprintf(stderr, "%s: %s\n", r.title.c_str(), r.text.c_str());
  fflush(stderr);
  if (r.buttons == MsgButtons::Ok) return kIdOk;
  return AskOnTerminal("[ok/cancel] ") ? kIdOk : kIdCancel;
}
