// The mount commands of the command line:
//   vziutil --mount IMAGE FOLDER [-f]   (also -m)
//   vziutil --unmount FOLDER
#pragma once

#include <string>
#include <vector>

// True when the arguments are a mount command (its switch first).
bool IsMountCommand(const std::vector<std::string>& args);
// Runs it; result: the exit status (each failure told on standard error).
int RunMountCommand(const std::vector<std::string>& args, const std::string& executablePath);
