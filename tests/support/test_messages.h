// The message sink of the window tests: messages go to the handler a test
// sets, OK for each when none is set.
#pragma once

#include <functional>

#include "message_request.h"

using MessageHandler = std::function<int(const MessageRequest&)>;

// The sink the tests hand to the windows they make.
MessageSink* TestMessages();
// Replaces where the test sink's messages go; an empty handler answers OK.
void SetMessageHandler(MessageHandler handler);
