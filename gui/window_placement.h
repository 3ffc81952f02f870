// A window's size and place kept in a section of the settings file (WIDTH,
// HEIGHT, LEFT, TOP, MAXIMIZE). Stored values outside the screen, or a size
// below the window's design size, are ignored.
#pragma once

#include <QWidget>

class SettingsFile;

void RestorePlacement(QWidget* window, const SettingsFile& settings, const char* section, int minWidth,
                      int minHeight);
// Shrinks and moves the window, as far as needed, so that all of it lies on
// the free area of the screen that shows it.
void FitToScreen(QWidget* window);
// A maximised window writes only MAXIMIZE, keeping its normal size and place.
void SavePlacement(const QWidget* window, SettingsFile* settings, const char* section);
