// Whether files written for a disc hold exactly what the disc gives: each
// BIN file -c writes compared, by SHA-1, with the same file made afresh from
// the source (the mounted view of it, read apart from what was written).
// A run over a collection skips a disc whose files are complete, and
// removes a source only after its outputs were read back and found equal.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Job;
class MountedDisc;

// The source of -c seen as the files -c writes for it (a VZI image, or
// another tool's disc image read as -c reads it; its refusals told). Null
// when it does not open.
std::unique_ptr<MountedDisc> OpenWrittenView(Job& job, const std::string& sourcePath);

// The comparison of one written file with what the source gives for it.
struct FileCheck {
  std::string path;  // the written file
  bool equal = false;
  std::string why;  // when not equal: what differs, for the user
};

// Each BIN file of `view` against the file of its name in `folder` (with
// "/" at the end), in disc order; stops at the first that differs. A stop
// the user asked for ends it, as a difference.
std::vector<FileCheck> CheckWrittenBins(Job& job, MountedDisc* view, const std::string& folder);
bool AllEqual(const std::vector<FileCheck>& checks);
