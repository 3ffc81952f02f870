// What became of reading a file of outside input, with the reason kept so
// the caller can say it: a reader tells "not my format" apart from "my
// format, but damaged", and both from a file that cannot be read at all.
#pragma once

enum class ReadResult {
  Ok,
  Unreadable,          // missing, not a regular file, or a read failed
  NotThisFormat,       // the file is not of the reader's format
  Damaged,             // the reader's format, but inconsistent or cut short
  UnsupportedVersion,  // a version of the format that is not read (the reader names it)
};
