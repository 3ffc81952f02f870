// The command line in the terminal front end, without Qt.
#pragma once

#include <string>
#include <vector>

// Runs the files of the command line with the settings file beside the
// executable (or in $XDG_CONFIG_HOME). Result: the exit status.
int RunInTerminal(const std::vector<std::string>& args, const std::string& executablePath);
