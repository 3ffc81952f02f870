// The report of a CHD file (see chd_report.h).
#include "chd_report.h"

#include <algorithm>
#include <memory>

#include "chd_reader.h"
#include "json_text.h"
#include "message_catalogue.h"

using namespace chdread;

namespace {

// Reads exactly kSha1Bytes bytes, so the caller must pass a full digest.
std::string Hex(const uint8_t* bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < kSha1Bytes; i++) text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
  return text;
}

// The codec names as a JSON array.
std::string CodecsJson(const std::vector<std::string>& names) {
  // The text is longer than the opening bracket once a name is in it, which decides the comma: two
  // names a and b give ["a","b"], no names give []. Names are not escaped.
  std::string json = "[";
  for (const std::string& n : names) json += (json.size() > 1 ? ",\"" : "\"") + n + "\"";
  return json + "]";
}

// Headers before version 5 carry one compression value, and anything but kV4None is reported as
// zlib. Later ones carry a list of codec slots.
std::vector<std::string> Codecs(const ChdHeader& h) {
  if (h.version < 5) return {h.v4Compression == kV4None ? "none" : "zlib"};
  std::vector<std::string> names;
  for (uint32_t c : h.codecs) {
    // A zero slot holds no codec. If every slot is zero the list would stay empty, so "none" is
    // put in below and callers get at least one name.
    if (c == 0) continue;
    char name[5];
    CodecName(c, name);
    names.push_back(name);
  }
  if (names.empty()) names.push_back("none");
  return names;
}

// Any value other than the two known kinds of subcode is shown as NONE.
const char* SubcodeName(int subcode) {
  return subcode == kChdSubCooked ? "RW" : subcode == kChdSubRaw ? "RW_RAW" : "NONE";
}

// The message of a file that is not reported.
MessageRequest Failure(const std::string& path, const ChdProblem& p, bool japanese, const char** status) {
  // Starts from the general message and the status "not-an-image"; the switch then changes one of
  // the two. The first group keeps the message and changes the status, the other cases keep the
  // status and replace only the text.
  MessageRequest m = CatalogueMessage(MessageId::ReportCannotOpen, japanese, path);
  *status = "not-an-image";
  // Both pointers borrow from the arguments, which outlive their use here.
  const char* at = path.c_str();
  const char* detail = p.detail.c_str();
  switch (p.refusal) {
    case ChdRefusal::None:
    case ChdRefusal::Unreadable:
    case ChdRefusal::NeedsParent:
    case ChdRefusal::WrongParent:
    case ChdRefusal::ParentUnusable:
      *status = "cannot-open";
      break;
    case ChdRefusal::NotChd:
      m.text = CatalogueText(MessageId::VerifyNotImage, japanese, at);
      break;
    case ChdRefusal::Version:
      m.text = CatalogueText(MessageId::ChdVersion, japanese, at, detail);
      break;
    case ChdRefusal::Damaged:
      m.text = CatalogueText(MessageId::ChdDamaged, japanese, at, detail);
      break;
    case ChdRefusal::NotCd:
      m.text = CatalogueText(MessageId::ChdNotCd, japanese, at);
      break;
    case ChdRefusal::GdRom:
      m.text = CatalogueText(MessageId::ChdGdRom, japanese, at);
      break;
    case ChdRefusal::Codec:
      m.text = CatalogueText(MessageId::ChdCodec, japanese, at, detail);
      break;
  }
  return m;
}

// Shared by both reports. On failure it returns null with the message and status filled in; on
// success it leaves both untouched.
std::unique_ptr<ChdDisc> Open(const std::string& path, bool japanese, MessageRequest* failure,
                              const char** status) {
  std::unique_ptr<ChdDisc> disc;
  ChdProblem problem;
  if (OpenChd(path.c_str(), nullptr, &disc, &problem, true) != ReadResult::Ok) {
    *failure = Failure(path, problem, japanese, status);
    return nullptr;
  }
  return disc;
}

// The sector after the last track's end. Stored pregap sectors are already counted in frames, so
// only an unstored pregap is added: start 1000, 500 frames, an unstored pregap of 150 and no
// postgap give 1650. The disc must have at least one track, as back() needs one.
int64_t DiscSectors(const ChdDisc& disc) {
  const ChdTrack& last = disc.tracks.back();
  return last.discStart + last.frames + (last.pregapStored ? 0 : last.pregap) + last.postgap;
}

}  // namespace

// Nothing is added to the lines until the file has opened, so a failure leaves them as they were.
bool ReadChdReport(const std::string& path, bool japanese, std::vector<std::string>* lines,
                   MessageRequest* failure) {
  const char* status = "";
  auto disc = Open(path, japanese, failure, &status);
  if (!disc) return false;
  const ChdHeader& h = disc->header;
  std::string codecs;
  for (const std::string& c : Codecs(h)) codecs += (codecs.empty() ? "" : ", ") + c;
  // The 150 sectors are the two seconds that disc time runs ahead of sector 0, at 75 sectors a
  // second.
  const int64_t total = DiscSectors(*disc) + 150;
  lines->push_back(FormatText("CHD Version: %d", h.version));
  lines->push_back("Codecs:      " + codecs);
  lines->push_back(FormatText("Hunk Bytes:  %u (%u frames)", h.hunkBytes, h.hunkBytes / kCdFrameBytes));
  lines->push_back("Data SHA-1:  " + (h.version >= 4 ? Hex(h.rawSha1) : std::string("-")));
  lines->push_back("SHA-1:       " + Hex(h.sha1));
  lines->push_back("Parent:      " + (h.hasParent ? Hex(h.parentSha1) : std::string("none")));
  lines->push_back(FormatText("Last Track:  %d", int(disc->tracks.size())));
  // A minute is 60 * 75 = 4500 sectors. A total of 333150 gives 74 minutes, 4442 % 60 = 2 seconds
  // and 0 frames, shown as 74:02:00.
  lines->push_back(
      FormatText("Total MSF:   %.2d:%.2d:%.2d", int(total / 4500), int(total / 75 % 60), int(total % 75)));
  lines->push_back("");
  lines->push_back("  Track  Start LBN  Block Num  Pregap  Type            Sub");
  static const char* kDashes = "  -----  ---------  ---------  ------  --------------  ------";
  lines->push_back(kDashes);
  // Start and length leave the pregap out. With 1000 frames that include a stored pregap of 150,
  // the start is the address of the track's sector 150 and the length is 850. An unstored pregap
  // is not in frames, so nothing is taken off and the row gets a star.
  for (const ChdTrack& t : disc->tracks)
    lines->push_back(FormatText("     %.2d     %6lld     %6d  %6d%s %-14s  %s", t.number,
                                static_cast<long long>(ChdSectorLba(t, t.pregapStored ? t.pregap : 0)),
                                t.frames - (t.pregapStored ? t.pregap : 0), t.pregap,
                                t.pregap > 0 && !t.pregapStored ? "*" : " ", TrackTypeName(t.type),
                                SubcodeName(t.subcode)));
  lines->push_back(kDashes);
  // The same condition as the star in the rows, so the footnote appears only when a row refers to
  // it.
  if (std::any_of(disc->tracks.begin(), disc->tracks.end(),
                  [](const ChdTrack& t) { return t.pregap > 0 && !t.pregapStored; }))
    lines->push_back("  * a pregap the file does not store");
  return true;
}

// On failure the object holds just the path and the status, and the message is still left in
// *failure for the caller.
std::string ReadChdReportJson(const std::string& path, bool japanese, MessageRequest* failure) {
  const char* status = "";
  auto disc = Open(path, japanese, failure, &status);
  if (!disc) return JsonObject().Add("path", path).Add("status", status).Text();
  const ChdHeader& h = disc->header;
  std::vector<JsonObject> tracks;
  for (const ChdTrack& t : disc->tracks) {
    JsonObject o;
    o.Add("number", t.number).Add("type", TrackTypeName(t.type)).Add("subcode", SubcodeName(t.subcode));
    // The same pregap rule as in the text report: start and sectors describe the track after its
    // stored pregap.
    o.Add("start", int64_t(ChdSectorLba(t, t.pregapStored ? t.pregap : 0)));
    o.Add("sectors", t.frames - (t.pregapStored ? t.pregap : 0)).Add("pregap", t.pregap);
    o.AddJson("pregapStored", t.pregapStored ? "true" : "false");
    tracks.push_back(o.Add("postgap", t.postgap));
  }
  JsonObject o;
  o.Add("path", path).Add("status", "ok").Add("version", h.version).AddJson("codecs", CodecsJson(Codecs(h)));
  o.Add("hunkBytes", int64_t(h.hunkBytes));
  // A header before version 4 gives no separate data digest: the key stays, with null where the
  // text report shows a dash.
  if (h.version >= 4)
    o.Add("dataSha1", Hex(h.rawSha1));
  else
    o.AddNull("dataSha1");
  o.Add("sha1", Hex(h.sha1));
  if (h.hasParent)
    o.Add("parentSha1", Hex(h.parentSha1));
  else
    o.AddNull("parentSha1");
  return o.Add("tracks", tracks).Text();
}
