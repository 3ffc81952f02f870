// The names and cuts of what -c and extraction write for an image, in one
// place, so that the mounted view of an image shows exactly those files.
#pragma once

#include <cstdint>
#include <string>

struct ConversionOptions;
struct DiscImage;

// ---- CUE/BIN (-c)
// A track's BIN: "NAME (Track N).bin" (two digits from ten tracks on), or
// "NAME.bin" for a one-track disc (and for the whole disc with one BIN).
std::string CueBinFileName(const std::string& base, int trackCount, int number);
// The sheet's lines: a FILE line, and a track's TRACK and INDEX lines, its
// gap beginning `begin` sectors into its file.
std::string CueFileLine(const std::string& binName);
std::string CueTrackLines(int number, const char* type, int64_t begin, int64_t gap);

// ---- extraction (image to track images)
// Bytes per output block of a track: 2048 for a data track and for a raw
// track of mode-1 sectors (their user data), a mode-2 raw track's as the
// block-size option says. sectorMode: the track's (1 or 2).
int ExtractedBlockSize(int trackType, int sectorMode, const ConversionOptions& options);
// "NAME_NN.suffix", the suffix from the settings (lower case) by the block size.
std::string ExtractedTrackFileName(const DiscImage* image, int trackIndex, int sectorMode,
                                   const ConversionOptions& options);
// Where an output block begins inside a stored block: the whole block, the
// sector without sync and header (2336), or the user data of a mode-1
// (16) or mode-2 form-1 sector (24), by the track's sector mode (1 or 2).
int ExtractedBlockOffset(int trackType, int outputSize, int sectorMode);
