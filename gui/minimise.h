// Minimising one of the program's windows minimises the whole program (the
// original platform's behaviour for its task-bar entry).
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

inline void MinimiseWithApplication(QWidget* window, QEvent* event) {
  if (event->type() != QEvent::WindowStateChange || !window->isMinimized()) return;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->isVisible() && !w->isMinimized()) w->showMinimized();
}
