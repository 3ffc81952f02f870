/*
 * Carries a window's size, position and maximised state between runs through one section of the
 * settings file.
 */
#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include "settings_file.h"

void RestorePlacement(QWidget* window, const SettingsFile& settings, const char* section, int minWidth,
                      int minHeight) {
  QSize screen =
      QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1 << 16, 1 << 16);
  // Missing entries read as -1, which the position tests below reject.
  int w = settings.ReadInteger(section, "WIDTH", -1), h = settings.ReadInteger(section, "HEIGHT", -1);
  int x = settings.ReadInteger(section, "LEFT", -1), y = settings.ReadInteger(section, "TOP", -1);
  // Each value is checked and applied alone, so one bad entry does not discard the others. On a
  // screen 1920 wide, 1919 passes and 1920 does not.
  if (w >= minWidth && w < screen.width()) window->resize(w, window->height());
  if (h >= minHeight && h < screen.height()) window->resize(window->width(), h);
  if (x >= 0 && x < screen.width()) window->move(x, window->pos().y());
  if (y >= 0 && y < screen.height()) window->move(window->pos().x(), y);
  if (settings.ReadBool(section, "MAXIMIZE", false))
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SavePlacement(const QWidget* window, SettingsFile* settings, const char* section) {
  if (window->isMaximized()) {
    settings->WriteBool(section, "MAXIMIZE", true);
    return;
  }
  // Written out as false too, or a true from an earlier run would maximise the window again.
  settings->WriteBool(section, "MAXIMIZE", false);
  settings->WriteInteger(section, "WIDTH", window->width());
  settings->WriteInteger(section, "HEIGHT", window->height());
  settings->WriteInteger(section, "LEFT", window->x());
  settings->WriteInteger(section, "TOP", window->y());
}
