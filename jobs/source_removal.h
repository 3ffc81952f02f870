// --remove-source: a source's files are removed only after its outputs were
// read back and each found equal to what the source gives; any doubt keeps
// them, and the message says why.
#pragma once

#include <string>
#include <vector>

#include "output_check.h"

class Job;
struct DiscImage;

// The files that make up the source of a disc: the image (or sheet) and
// the files it names (an image's WAVs, a sheet's BINs).
std::vector<std::string> SourceFilesOf(const std::string& sourcePath, const DiscImage& table);

// Removes `files` when every check is equal; otherwise (or when a file is
// not there to remove) keeps them all and tells why. True when removed.
bool RemoveSourceWhenEqual(Job& job, const std::string& sourcePath, const std::vector<std::string>& files,
                           const std::vector<FileCheck>& checks);
