// A window's size and place kept in a section of the settings file (WIDTH,
// HEIGHT, LEFT, TOP, MAXIMIZE). Stored values outside the screen, or a size
// below the window's design size, are ignored.
#pragma once

#include <QWidget>

class SettingsFile;

void RestorePlacement(QWidget* window, const SettingsFile& settings, const char* section, int minWidth,
                      int minHeight);
// A maximised window writes only MAXIMIZE, keeping its normal size and place.
void SavePlacement(const QWidget* window, SettingsFile* settings, const char* section);
