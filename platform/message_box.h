// Modal message boxes: Qt message boxes in a graphical session, the terminal
// otherwise (the text on standard error, a question answered on standard
// input). A question counts as assent only when answered with OK.
#pragma once

#include <functional>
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

// Shows the message; result kIdOk or kIdCancel.
int ShowMessage(const MessageRequest& request);

// The graphical form of a message, installed by the window front end; until
// then (and in the terminal front end) messages go to the terminal.
void SetWindowMessageShower(int (*shower)(const MessageRequest&));

// Replaces where messages go (tests); an empty handler restores the default.
using MessageHandler = std::function<int(const MessageRequest&)>;
void SetMessageHandler(MessageHandler handler);

// The front end: graphical when a display is available (DISPLAY or
// WAYLAND_DISPLAY set), the terminal otherwise.
bool HasDisplay();
bool TerminalFrontEnd();
void SetTerminalFrontEnd(bool terminal);  // decided once at start-up

// Reads one answer line from standard input: true only for "ok" (any case).
bool AskOnTerminal(const std::string& prompt);
