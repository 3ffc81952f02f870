// Makes the registered verbs real for the desktop: after the registration of
// one OK, what the registry store holds for our own verbs is written in the
// freedesktop form into the user's data folder ($XDG_DATA_HOME, default
// ~/.local/share): a shared-mime-info package declaring a type for each
// registered extension the system does not know yet, and one .desktop entry
// per verb with the types it serves. Only files of our own are written or
// removed; the user's default applications are left alone.
#pragma once

#include <string>

#include "registry.h"

// The user's data folder for these files.
std::string DesktopDataFolder();
// Writes (or, when no verb is registered any more, removes) our files and
// refreshes the desktop's databases where their tools exist.
void ExportDesktopIntegration(const reg::Store& store, const std::string& programPath);
