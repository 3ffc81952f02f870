// Another tool's disc image (CUE/BIN, TOC, CloneCD, DiscJuggler, Nero,
// MDS/MDF) read as a disc: its layout read by the suffix's reader, with
// every refusal told, and turned into the track table an image would have.
// Packing makes an image of it; -c, --chd and the mount read its sectors
// through LayoutSectors, its disc source.
#pragma once

#include <memory>
#include <string>

#include "read_result.h"

class Job;
class LayoutSectors;
struct DiscImage;
struct DiscLayout;

// Reads the disc image by its suffix (a name of none of them by the Nero
// reader); flags: kRead* of disc_layout.h.
ReadResult ReadDiscLayout(const std::string& path, DiscLayout* layout, int flags = 0);
// A sheet refused for a reason it names: told (or, for sound before track
// 1, asked about and read again without it). True when the layout is read.
// `intoImage` false: the question is for -c, --chd and the mount.
bool SheetRefused(Job& job, const std::string& path, DiscLayout* layout, ReadResult* read,
                  bool intoImage = true);
// A disc without tracks, with more than `maxTracks`, or with sectors that
// cannot be read as CD sectors is refused (told) before anything is written.
bool LayoutUsable(Job& job, const std::string& path, const DiscLayout& layout, ReadResult read,
                  int maxTracks);
// The track table of the layout: tracks at its places (the gap before a
// track as the previous one's post-gap), a plain stream for each data track
// (2048-byte blocks for 2048-byte sectors, raw ones else), an audio record
// for each audio track. A track's sourcePath is the file of its sectors.
void LayoutTrackTable(const DiscLayout& layout, DiscImage* image);
// The disc image at `path` read for -c, --chd and the mount: the layout read
// and checked as packing does (refusals told), its track table made (its
// path `path`) and checked; what comes out otherwise than the disc is
// reported. Null when it cannot be read.
std::unique_ptr<LayoutSectors> OpenLayoutDisc(Job& job, const std::string& path);
