// Finding a file that another file names (a CUE sheet's FILE line, an audio
// track's WAV): names written on either platform, in a folder whose file
// system may differ in letter case from the system that wrote the name.
#pragma once

#include <string>

// The file `name` in `folder` (which ends with "/" or is empty for the
// current folder): as written, else the one entry whose name equals it
// without regard to ASCII case. Only regular files count: a FIFO, a device or
// a folder of that name is never opened. Result: the path found, or "" when none.
std::string FindInFolder(const std::string& folder, const std::string& name);

// 1 when path names a folder (symbolic links followed).
int IsFolder(const char* path);
// The sub-folder `name` of `folder` (as FindInFolder), "" when none.
std::string FindFolderInFolder(const std::string& folder, const std::string& name);
