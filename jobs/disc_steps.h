// The steps every job that reads a disc shares (-c, --chd, -v, the mount):
// opening it as a disc source with its track table checked, writing a
// track's sectors through the producer with the job's progress, and telling
// how a track failed.
#pragma once

#include <memory>
#include <string>

#include "track_sectors.h"
#include "vzi_source.h"

class Job;
struct DiscImage;
struct TrackRecord;

// A VZI image opened by its reader, its track table checked, or, by its
// suffix, another tool's disc image opened by OpenLayoutDisc
// (layout_disc.h). Null when it does not open (told).
std::unique_ptr<DiscSource> OpenDisc(Job& job, const std::string& path, VziSource::Access access);
// The sectors of track `track` into the sink: the job's progress advances
// and its stop is polled as they go.
TrackSectors WriteTrack(Job& job, DiscSource& disc, int track, SectorSink* sink);
// Tells how a track's sectors failed (a confirmed stop silently): the
// track, and the block where the image is short or damaged; `outPath` is
// the file a failed sink was writing. True when they did not fail.
bool TellTrackSectors(Job& job, const DiscImage* image, const TrackRecord& t, const TrackSectors& sectors,
                      const std::string& outPath);
