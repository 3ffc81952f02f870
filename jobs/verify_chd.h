// Verification of a CHD file of a CD, straight from its compressed hunks:
// every hunk decoded (on every core) and checked against its CRC, the SHA-1
// of the data and the SHA-1 of data and metadata against the header, the
// EDC and ECC of every raw data sector, and per track the CRC32, MD5 and
// SHA-1 of the BIN a redump set holds for it (its pregap at its head where
// the file stores it), so a DAT matches a CHD as it matches a CUE/BIN.
// Report lines and --json as for a VZI image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "job.h"
#include "json_text.h"

class DatCatalogue;
namespace chdread {
struct ChdDisc;
struct ChdProblem;
}  // namespace chdread

class VerifyChd : public Job {
 public:
  VerifyChd(JobHost* host, const ConversionOptions& options, const DatCatalogue* dats);
  ~VerifyChd() override;

 protected:
  // Done when no fault was found (and, with DAT files, a game matched).
  FileOutcome Run(const std::string& path) override;

 private:
  FileOutcome Verify(const std::string& path);
  void Refused(const chdread::ChdProblem& problem);
  bool ReadHunks();
  void HunkFault(uint64_t hunk, int fault);
  void CheckSha1s();
  void TrackDone(int track);
  void MatchDats();
  template <typename... Args>
  void Fault(const char* kind, int track, int64_t lba, MessageId id, const Args&... args);
  JsonObject Finding(const char* kind, int track, int64_t lba, const std::string& line) const;
  void WriteJson();

  struct Track;
  const DatCatalogue* dats_;
  std::unique_ptr<chdread::ChdDisc> disc_;
  std::vector<Track> tracks_;
  uint8_t rawSha1_[20] = {};
  bool hunksFailed_ = false;
  const char* shown_ = "";
  int faults_ = 0;
  bool stopped_ = false;
  std::vector<std::pair<int64_t, std::string>> digests_;  // each track's size and SHA-1
  std::string game_;
  bool json_ = false;
  const char* status_ = "ok";
  std::vector<JsonObject> jsonTracks_, jsonFaults_, jsonNotes_;
};
