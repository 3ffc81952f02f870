// Operations on the track list of a DiscImage: adding track files (kind by
// extension and content), removing, exchanging neighbours, sorting by file
// name, and the rules that give every track its start sector and post-gap.
// Adds return 1, or 0 with the DiscImage left exactly as it was.
#pragma once

#include "disc_image.h"

int AddTrackFile(DiscImage* image, const char* path);
int AddWavTrack(DiscImage* image, const char* path);
int AddMp3Track(DiscImage* image, const char* path);
int AddIsoTrack(DiscImage* image, const char* path);
int AddRawTrack(DiscImage* image, const char* path);

int RemoveTrack(DiscImage* image, int index);
int SwapWithPrevious(DiscImage* image, int index);
int SwapWithNext(DiscImage* image, int index);
int SortTracks(DiscImage* image);  // number of exchanges

// ---- editing the tracks of an existing image
// There a data track's blocks are stored for the address it has (a first
// track without its 16 system-area blocks), so no edit may change it.

// 1 when SwapWithPrevious(image, i) would exchange tracks i-1 and i and
// leave the start of every data track as it is; 0 otherwise (also for an i
// SwapWithPrevious refuses). Nothing is changed.
int SwapKeepsDataStarts(const DiscImage* image, int i);
// SortTracks for an existing image: data tracks keep their places and
// starts; the audio tracks between them are sorted by the same key. Result:
// the number of exchanges.
int SortAudioTracks(DiscImage* image);

// 1 when two tracks would share a sector, with the 0-based indexes of the
// first such pair in list order in *first < *second; 0 when every track has
// sectors of its own (tracks of no length take none). For every list before
// it is written: positions fitted to an image's own start can come out
// overlapping (a negative post-gap).
int FindOverlappingTracks(const DiscImage* image, int* first, int* second);

// Start of a track and post-gap of the one before it; track lies in image->tracks.
void UpdateTrackPosition(TrackRecord* track);

TrackRecord* TakeTrackSlot(DiscImage* image);
StreamRecord* TakeStreamRecord(DiscImage* image);
AudioFileRecord* TakeAudioRecord(DiscImage* image);

// Default post-gap after a track of type `earlier` followed by one of type `later`.
int PostGap(int earlier, int later);
