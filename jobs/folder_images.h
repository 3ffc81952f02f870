// A folder named on the command line: the images in it and below it that a
// switch reads, in the order a file manager lists them. Files that belong to
// another image (a sheet's BINs, a CloneCD .img, an image's WAVs) are not
// images of their own.
#pragma once

#include <string>
#include <vector>

#include "dispatch.h"

// Whether `mode` takes `path` as an image when it meets it in a folder
// (by its suffix: a file named on the command line goes wherever its mode
// and suffix send it, as before).
bool FolderModeReads(RunMode mode, const std::string& path);

// The images below `folder` for `mode`: each folder's sub-folders first,
// then its files, both in file-manager order (CompareNames). Hidden entries
// and links to folders are passed over, so a loop of links ends.
std::vector<std::string> ImagesInFolder(const std::string& folder, RunMode mode);

// Every file a disc image's sheet or descriptor names (its BINs, .img,
// .mdf, WAVs), as absolute paths; empty when it cannot be read.
std::vector<std::string> FilesNamedBy(const std::string& discImagePath);
