// Whether the display the environment names answers: Qt ends the process
// when it cannot reach the server, so the program asks first and falls back
// to the terminal front end.
#pragma once

#include <string>

// Whether a display is named at all (DISPLAY or WAYLAND_DISPLAY set): the
// front end is graphical when one is, the terminal otherwise.
bool HasDisplay();
// 1 when a display server accepts a connection at $WAYLAND_DISPLAY or
// $DISPLAY; *named gets the variable and value tried last ("DISPLAY=:0").
bool DisplayAnswers(std::string* named);
