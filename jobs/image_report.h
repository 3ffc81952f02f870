// The text report of a VZI image: description, track count, total time and
// a table of its tracks.
#pragma once

#include <string>
#include <vector>

#include "disc_image.h"

#include "message_request.h"

std::vector<std::string> ImageReportLines(const DiscImage& image);

// The report of the image at `path` as one JSON object: status "ok", the
// description, the total time and each track (number, type, start,
// sectors, post-gap, coding or WAV file).
std::string ImageReportJson(const DiscImage& image, const std::string& path);
// The JSON object of an image that could not be reported: its path and
// `status` ("cannot-open", "not-an-image").
std::string ImageFailureJson(const std::string& path, const char* status);

// The report of the image file at path as one JSON object; when the file
// cannot be read as an image, *failure gets the message to show as well
// (its title empty when there is none).
std::string ReadImageReportJson(const std::string& path, bool japanese, MessageRequest* failure);

// The columns of row `row` of a track list under review: file name, type,
// start and end sector.
std::vector<std::string> TrackListRow(const DiscImage& image, int row);

// The report of the image file at path. False when the file cannot be read
// as an image; *failure then holds the message to show, in the language asked.
bool ReadImageReport(const std::string& path, bool japanese, std::vector<std::string>* lines,
                     MessageRequest* failure);
