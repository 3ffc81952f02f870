// The graphical form of messages (see message_request.h).
#pragma once

#include "message_request.h"

int ShowInMessageBox(const MessageRequest& request);

// The graphical front end's messages: each a modal message box.
class MessageWindows : public MessageSink {
 public:
  int Show(const MessageRequest& message) override { return ShowInMessageBox(message); }
};
