#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "settings_file.h"

namespace {

// The free area of the screen that shows the window (at its place, or the
// primary one); an empty rectangle without any screen.
QRect ScreenArea(const QWidget* window) {
  QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

void FitToScreen(QWidget* window) {
  QRect area = ScreenArea(window);
  if (area.isEmpty() || window->isMaximized()) return;
  // The frame (title bar, borders) counts once the window has one.
  QSize frame = window->frameGeometry().size() - window->geometry().size();
  int w = std::min(window->width(), area.width() - frame.width());
  int h = std::min(window->height(), area.height() - frame.height());
  if (w != window->width() || h != window->height()) window->resize(w, h);
  int x = std::clamp(window->x(), area.left(), std::max(area.left(), area.right() + 1 - w - frame.width()));
  int y = std::clamp(window->y(), area.top(), std::max(area.top(), area.bottom() + 1 - h - frame.height()));
  if (x != window->x() || y != window->y()) window->move(x, y);
}

void RestorePlacement(QWidget* window, const SettingsFile& settings, const char* section, int minWidth,
                      int minHeight) {
  QSize screen =
      QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1 << 16, 1 << 16);
  int w = settings.ReadInteger(section, "WIDTH", -1), h = settings.ReadInteger(section, "HEIGHT", -1);
  int x = settings.ReadInteger(section, "LEFT", -1), y = settings.ReadInteger(section, "TOP", -1);
  if (w >= minWidth && w < screen.width()) window->resize(w, window->height());
  if (h >= minHeight && h < screen.height()) window->resize(window->width(), h);
  if (x >= 0 && x < screen.width()) window->move(x, window->pos().y());
  if (y >= 0 && y < screen.height()) window->move(window->pos().x(), y);
  // A size or place saved at another scale or on a larger screen may
  // pass the checks above and still leave part of the window off screen.
  FitToScreen(window);
  if (settings.ReadBool(section, "MAXIMIZE", false))
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void SavePlacement(const QWidget* window, SettingsFile* settings, const char* section) {
  if (window->isMaximized()) {
    settings->WriteBool(section, "MAXIMIZE", true);
    return;
  }
  settings->WriteBool(section, "MAXIMIZE", false);
  settings->WriteInteger(section, "WIDTH", window->width());
  settings->WriteInteger(section, "HEIGHT", window->height());
  settings->WriteInteger(section, "LEFT", window->x());
  settings->WriteInteger(section, "TOP", window->y());
}
