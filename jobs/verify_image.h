// Verification of a VZI image: every block read and decoded, raw sectors'
// EDC and parity checked, every audio track's WAV file read; one table row a
// track with the size, CRC32, MD5 and SHA-1 of the file `-c` would write for
// it, one line a fault, the games of the DAT files that match. Nothing is
// written; the report goes to the host's report lines (with --json, one
// JSON object for the image: path, status, tracks, faults, notes, game).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "job.h"
#include "json_text.h"

class DatCatalogue;
class DiscSource;

// The head of the table of tracks -v prints, in the user's language.
std::string VerifyTableHead(bool japanese);

class VerifySink;
struct DiscImage;
struct TrackRecord;
struct TrackSectors;

class VerifyImage : public Job {
 public:
  // `dats`: the DAT files given so far (none: no game is named).
  VerifyImage(JobHost* host, const ConversionOptions& options, const DatCatalogue* dats);
  ~VerifyImage() override;

 protected:
  // Done when no fault was found (and, with DAT files, a game matched).
  FileOutcome Run(const std::string& imagePath) override;

 private:
  FileOutcome Verify(const std::string& imagePath);
  template <typename... Args>
  void Say(MessageId id, const Args&... args);
  template <typename... Args>
  void Fault(const char* kind, int track, int64_t lba, MessageId id, const Args&... args);
  template <typename... Args>
  void Note(const char* kind, int track, MessageId id, const Args&... args);
  JsonObject Finding(const char* kind, int track, int64_t lba, const std::string& line) const;
  void WriteJson(const char* status);
  bool CheckTrackTable();
  void VerifyTrack(int i);
  void ReportTrackEnd(const TrackRecord& t, const TrackSectors& sectors);
  void MatchDats();

  const DatCatalogue* dats_;
  std::unique_ptr<DiscSource> disc_;
  const DiscImage* image_ = nullptr;  // disc_'s track table
  const char* shown_ = "";            // the image's name in the report
  int faults_ = 0;
  bool stopped_ = false;
  std::vector<std::pair<int64_t, std::string>> digests_;  // each track's size and SHA-1
  std::string game_;                                      // the DAT game matched
  // --json: one object for the image instead of the lines.
  bool json_ = false;
  const char* status_ = "ok";  // "ok", "faults", "stopped", "cannot-open", "not-an-image"
  std::vector<JsonObject> jsonTracks_, jsonFaults_, jsonNotes_;
};
