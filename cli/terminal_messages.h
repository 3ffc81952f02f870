// Messages in the terminal: the title and text on standard error, a
// question answered on standard input.
#pragma once

#include <string>

#include "message_request.h"

class TerminalMessages : public MessageSink {
 public:
  int Show(const MessageRequest& message) override;
};

// Reads one answer line from standard input: true only for "ok" (any case).
bool AskOnTerminal(const std::string& prompt);
