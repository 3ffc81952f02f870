// JSON texts (RFC 8259) for the machine-readable reports: one object per
// line, read by tools such as jq.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The text as a JSON string, quotes included. Quotes, backslashes and
// control characters are escaped (\n, \t... or \u00XX, DEL and the C1
// controls U+0080..U+009F too);
// a byte that is not part of valid UTF-8 becomes U+FFFD, since a JSON text
// is Unicode.
std::string JsonString(const std::string& text);

// A JSON object built member by member, in the order added; `Text()` is the
// object on one line.
class JsonObject {
 public:
  JsonObject& Add(const std::string& key, const std::string& text);
  JsonObject& Add(const std::string& key, const char* text) { return Add(key, std::string(text)); }
  JsonObject& Add(const std::string& key, int64_t number);
  JsonObject& Add(const std::string& key, int number) { return Add(key, int64_t(number)); }
  JsonObject& Add(const std::string& key, const JsonObject& object) { return AddJson(key, object.Text()); }
  // An array of strings.
  JsonObject& Add(const std::string& key, const std::vector<std::string>& texts);
  // An array of objects.
  JsonObject& Add(const std::string& key, const std::vector<JsonObject>& items);
  JsonObject& AddNull(const std::string& key) { return AddJson(key, "null"); }
  // A value already in JSON (true, false, an array of fixed names).
  JsonObject& AddJson(const std::string& key, const std::string& json);
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  std::string members_;
};

// A note or fault of a checked disc's JSON object: what, where (a track of 0
// and an LBA of -1: not known, null in the object) and the English line
// without the disc's name `shown` that the report line starts with.
JsonObject CheckFinding(const char* kind, int track, int64_t lba, const std::string& line, const char* shown);

// The one-line object of a checked disc (a VZI image or a CHD): its path,
// status, tracks, faults, notes and the DAT game it matched (null: none).
JsonObject CheckObject(const char* path, const char* status, const std::vector<JsonObject>& tracks,
                       const std::vector<JsonObject>& faults, const std::vector<JsonObject>& notes,
                       const std::string& game);
