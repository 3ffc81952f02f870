// Reading a written CHD back (see chd_read_back.h).
#include "chd_read_back.h"

#include <nettle/sha1.h>

#include <memory>

#include "chd_reader.h"
#include "job.h"

namespace {

// Each byte gives two lowercase digits, the high four bits first, so 0x3F becomes "3f".
std::string Hex(const uint8_t* d, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) s += {kDigits[d[i] >> 4], kDigits[d[i] & 15]};
  return s;
}

}  // namespace

bool ReadBackChdTracks(Job& job, const std::string& chdPath, std::vector<std::string>* sha1s,
                       std::string* why) {
  const bool japanese = job.IsJapanese != 0;
  std::unique_ptr<chdread::ChdDisc> disc;
  chdread::ChdProblem problem;
  if (chdread::OpenChd(chdPath.c_str(), nullptr, &disc, &problem) != ReadResult::Ok) {
    *why = CatalogueText(MessageId::WrittenUnreadable, japanese, chdPath);
    return false;
  }
  // One cursor goes through every read of the disc, tracks and sectors both in ascending order.
  chdread::ChdCursor cursor;
  uint8_t sector[2352];
  for (size_t t = 0; t < disc->tracks.size(); t++) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    for (int s = 0; s < disc->tracks[t].frames; s++) {
      chdread::HunkFault fault = chdread::HunkFault::None;
      if (!chdread::ReadChdSector(*disc, &cursor, int(t), s, sector, nullptr, &fault)) {
        *why = CatalogueText(MessageId::WrittenUnreadable, japanese, chdPath);
        return false;
      }
      // The full 2352 bytes are hashed whatever the track's type, so a digest to compare with must
      // cover sectors of that size too.
      sha1_update(&ctx, sizeof sector, sector);
      job.Progress().Add(sizeof sector);
      // A stop is looked for once in 256 sectors, first after sector 255; a track of 200 sectors
      // ends without asking.
      if ((s & 255) == 255 && job.Stopped()) {
        *why = CatalogueText(MessageId::FileStopped, japanese);
        return false;
      }
    }
    uint8_t d[SHA1_DIGEST_SIZE];
    sha1_digest(&ctx, sizeof d, d);
    // Digests are appended as tracks finish, so after a false return the list may hold those of
    // the earlier tracks.
    sha1s->push_back(Hex(d, sizeof d));
  }
  return true;
}
