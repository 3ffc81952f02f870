// File-name operations used to derive output names, folders and track-number
// suffixes. Paths are byte strings with "/" as the folder separator. The
// file-name part is the text after the last "/", the folder part the text up
// to and including it, the extension the text from the last dot of the
// file-name part. A dot at the very first position of a string is never an
// extension's dot (".cue" is a name, not an extension).
#pragma once

#include <string>

constexpr char kPathSeparator = '/';

// 1 when name ends with suffix, ASCII case ignored; 0 when name is shorter.
int HasExtension(const char* name, const char* suffix);
// 1 when the folder parts of a and b are equal byte for byte.
int SameFolder(const char* a, const char* b);
// 1 when a and b lie on the same file system (so a rename between them works).
int SameDrive(const char* a, const char* b);

const char* FileNamePart(const char* path);  // a view into path
// The last component of a name written on either platform: split at "/" and "\".
const char* FileNamePartAnySeparator(const char* name);
std::string FolderOf(const char* path);  // "" when there is no separator
std::string FileNameCopy(const char* path);
std::string BaseName(const char* path);                           // file-name part without extension
std::string ReplaceExtension(const char* path, const char* ext);  // ext with its dot

// In-place edits of NUL-terminated buffers; each gives the characters removed.
int CutToFolder(char* path);
int StripExtension(char* name);
int TrimTrailingDigits(char* name);       // never removes the first character
int RemoveTrailingSeparator(char* name);  // one of " %-:_~", result 1 or 0

// 1 when name ends in a track number: digits after a separator character
// (Disc_01), or three digits beginning with 0 (Disc001).
int HasTrackNumberSuffix(const char* name);
// The name without such a track number and its separator (Disc_01 -> Disc).
std::string WithoutTrackNumber(const std::string& name);

// Orders names as file managers do: letter case ignored, runs of digits
// compared by their value (track2 before Track10). Names equal that way are
// ordered by their bytes. Result <0, 0 or >0.
int CompareNames(const std::string& a, const std::string& b);

// The path as a narrow display shows it: a path of 37 bytes or more as ".."
// and its last 36 bytes, the cut moved forward to the next "/" within them
// (so no folder name is cut: "../out/game.vzi"), or, when there is none, to
// the start of a UTF-8 character so that none is split.
std::string ShownPath(const std::string& path);

// 1 when both paths name the same file (same device and inode), however
// their folders are spelled.
int SameFile(const char* a, const char* b);
