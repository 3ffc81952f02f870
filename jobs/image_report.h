// The text report of a VZI image: description, track count, total time and
// a table of its tracks.
#pragma once

#include <string>
#include <vector>

#include "disc_image.h"

#include "message_box.h"

std::vector<std::string> ImageReportLines(const DiscImage& image);

// The columns of row `row` of a track list under review: file name, type,
// start and end sector.
std::vector<std::string> TrackListRow(const DiscImage& image, int row);

// The report of the image file at path. False when the file cannot be read
// as an image; *failure then holds the message to show, in the language asked.
bool ReadImageReport(const std::string& path, bool japanese, std::vector<std::string>* lines,
                     MessageRequest* failure);
