// Small VZI images for report and end-to-end tests, written by the image
// writer: header and directory only (the report needs no track data).
#pragma once

#include <string>
#include <vector>

struct ReportTrack {
  int type;  // kTrackData, kTrackRaw, kTrackAudio
  int length;
  const char* source;  // audio: the source file name
};

// Tracks follow each other with the usual post-gaps (150 after data, 1 after audio).
bool WriteReportImage(const std::string& path, const std::vector<ReportTrack>& tracks,
                      const char* description);
