// The graphical form of messages (see message_box.h).
#pragma once

#include "message_box.h"

int ShowInMessageBox(const MessageRequest& request);
// Makes ShowMessage use message boxes when the front end is not the terminal.
void UseMessageWindows();
