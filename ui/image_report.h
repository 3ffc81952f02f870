// The text report of a VZI image: description, track count, total time and
// a table of its tracks.
#pragma once

#include <string>
#include <vector>

#include "disc_image.h"

std::vector<std::string> ImageReportLines(const DiscImage& image);
