// The look of the program in both languages: Qt's own texts (buttons, dialogs) follow
// the language, and the icon and the desktop entry are installed with the windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <fstream>
#include <string>

#include "application_look.h"

namespace {

// Qt's own buttons and dialogs speak the user's language: the Yes of a
// message box in Japanese; English needs no translation.
TEST(ApplicationLook, QtTextsFollowTheLanguage) {
  EXPECT_FALSE(LoadQtTranslations(false));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
  ASSERT_TRUE(LoadQtTranslations(true)) << "Qt's translations are installed by scripts/setup.sh";
  EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

// The task bar groups the windows with the menu entry by the desktop file's
// name and shows the icon that entry names; an icon exists also when the
// theme has none installed.
TEST(ApplicationLook, IconAndDesktopEntry) {
  std::ifstream entry(std::string(VZI_TEST_DATA) + "/../../app/share/vziutil.desktop");
  std::string line, icon;
  while (std::getline(entry, line))
    if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
  EXPECT_EQ(icon, kIconName);
  SetDesktopIdentity();
  EXPECT_EQ(QGuiApplication::desktopFileName(), "vziutil");
  QIcon shown = QApplication::windowIcon();
  ASSERT_FALSE(shown.isNull());
  EXPECT_FALSE(shown.pixmap(32, 32).isNull());
}

}  // namespace
