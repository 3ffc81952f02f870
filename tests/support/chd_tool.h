// chdman, the reference reader of CHD files, run from tests: its verdict on
// a file, the checksums it reads, and the CHD it makes of a CUE sheet.
#pragma once

#include <string>

#include "test_files.h"

struct ChdSums {
  std::string sha1, dataSha1;  // empty when chdman could not read the file
  std::string metadata;        // the track entries as chdman lists them
};

bool ChdmanPresent();
// Runs a shell command; its standard output and error go to *output.
int RunCommand(const std::string& command, std::string* output);
// `chdman verify`: true when the file passes.
bool ChdmanVerifies(const std::string& chd, std::string* output);
ChdSums ChdmanInfo(const std::string& chd);
// `chdman createcd` of the sheet into chd; true when it succeeded.
bool ChdmanCreateCd(const std::string& cue, const std::string& chd, std::string* output);
// Our CHD against chdman's own of the sheet: chdman verify passes on ours,
// both have the same SHA1, Data SHA1 and track entries, and chdman
// extractcd of ours gives `sectors` (the disc's sectors in track order, as
// the sheet's BIN files hold them). `work`: a folder for chdman's files.
// Result: what does not hold, one line each; empty when all does.
std::string DifferencesFromChdman(const std::string& cue, const std::string& ours, const Bytes& sectors,
                                  const std::string& work);
