// Where the audio tracks of a new or edited image lie beside it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Job;
struct DiscImage;

// Decides, before anything is written, the WAV name of every audio track that
// must be placed beside the image (an MP3 wrapped, a WAV from another folder
// copied) and keeps it in the track's placedName, which the image stores. A
// name taken by another track, by one of `inputs` or by any existing file
// gets a free one: song_2.wav, song_3.wav, ...
void PlanAudioPlacement(DiscImage* image, const std::vector<std::string>& inputs);
// `wanted` (a file name in `folder`, which ends with "/"), or stem_2.ext,
// stem_3.ext, ...: the first that neither names an existing file nor is in `taken`.
std::string FreeFileName(const std::string& folder, const std::string& wanted,
                         const std::set<std::string>& taken);
// The full path of audio track k's placed file.
std::string PlacedAudioPath(const DiscImage* image, int k);
// Bytes of the audio files that must be placed (copied or wrapped).
int64_t AudioBytesToPlace(const DiscImage* image);
// Places the audio files beside an image, as PlanAudioPlacement decided: an
// MP3 wrapped, a WAV from another folder copied, each under its final name
// only when complete. On a failure or a confirmed stop the files placed so
// far are removed and the result is false; *placed lists the files made.
bool PlaceAudioFiles(Job& job, DiscImage* image, std::vector<std::string>* placed);
// Removes the files a failed run placed.
void RemovePlacedFiles(std::vector<std::string>* placed);
