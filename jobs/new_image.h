// The files of a new or rewritten image, shared by the jobs that write one:
// its folder, its creation under a temporary name, its final header and
// name, and the check that its tracks do not overlap.
#pragma once

#include <cstdint>
#include <string>

class Job;
class OutputFile;
struct DiscImage;

// Makes the sub folder per source a new image goes to, when the options
// ask for one (one level); a failure shows when the image is written.
void MakeImageFolder(const Job& job, const std::string& folder);
// Refuses a list whose tracks would overlap (with a message naming them),
// or whose table is otherwise damaged (with the lines -v would report).
bool CheckTrackAddresses(Job& job, const DiscImage* image);
// Checks that the `bytes` the run will write fit, asks before replacing an
// existing image and creates the new one under a temporary name. False
// when the image is not made (a failure told, which ends the run; or the
// user refused, which skips the file).
bool CreateImageFile(Job& job, DiscImage* image, const std::string& out, int64_t bytes, OutputFile* file,
                     bool* replace);
// The final header of a new image, written into its temporary file, which
// then takes the image's name (replacing an existing image only when
// `replace`). A failure is reported and the temporary file removed.
bool FinishImageFile(Job& job, DiscImage* image, OutputFile* file, bool replace);
