// What the desktop shows of the program besides its own windows: Qt's own
// texts in the user's language, the window icon and the desktop entry that
// groups the windows in the task bar.
#pragma once

#include <QIcon>

// Loads Qt's translations (button texts of message boxes, the file dialogs)
// for Japanese; English needs none. Returns whether a translation was
// installed. Quiet when the translation files are missing.
bool LoadQtTranslations(bool japanese);

// The installed icon by its theme name, else the same design drawn here.
QIcon ProgramIcon();

// Window icon and desktop-file name for the whole application.
void SetDesktopIdentity();

constexpr const char* kIconName = "vziutil";  // Icon= of app/share/vziutil.desktop
