// The disc images of other tools that packing reads: one row a format, with
// its suffix, its reader and the message that says a file of it cannot be
// read. The dispatcher routes by these suffixes and the packer reads by
// them; the completion and the manual page offer them (a test holds them to
// this table).
#pragma once

#include <string>

#include "disc_layout.h"
#include "message_catalogue.h"

struct DiscFormat {
  const char* suffix;  // with its dot, any letter case in a name
  ReadResult (*read)(const char* path, DiscLayout* layout);
  MessageId cannotOpen;  // the file cannot be read as a disc
};

extern const DiscFormat kDiscFormats[];
extern const int kDiscFormatCount;

// The format of a file by its suffix; null when it is none of them.
const DiscFormat* DiscFormatOf(const std::string& path);
