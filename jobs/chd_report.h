// The report of -l for a CHD file: its version, codecs, hunk size, the SHA-1
// of its data and of data and metadata, its parent's SHA-1, and its tracks.
#pragma once

#include <string>
#include <vector>

#include "message_request.h"

// False when the file cannot be read as a CHD of a CD; *failure then holds
// the message to show, in the language asked.
bool ReadChdReport(const std::string& path, bool japanese, std::vector<std::string>* lines,
                   MessageRequest* failure);
// The same as one JSON object (status "ok", or "cannot-open", "not-an-image").
std::string ReadChdReportJson(const std::string& path, bool japanese, MessageRequest* failure);
