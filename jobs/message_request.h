// Messages and questions: what a job or a window asks to show, and where it
// goes. Each front end makes its sink (the terminal, message boxes, a test's
// script) and hands it to what shows messages. A question counts as assent
// only when answered with OK.
#pragma once

#include <string>

enum class MsgIcon { Error, Information, Warning, Question };
// StopContinue: a question whose OK stops work under way; its buttons say
// so (Stop, Continue), and Continue is the default.
enum class MsgButtons { Ok, OkCancel, StopContinue };
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

struct MessageRequest {
  std::string title;
  std::string text;
  MsgIcon icon;
  MsgButtons buttons;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the message as it is given; result kIdOk or kIdCancel.
  virtual int Show(const MessageRequest& message) = 0;
};

// Shows the message through the sink; result kIdOk or kIdCancel. Messages
// name files and quote what they hold: their control characters are shown,
// never obeyed.
int ShowMessage(MessageSink& sink, const MessageRequest& request);
