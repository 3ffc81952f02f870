// JSON strings (see json_text.h).
#include "json_text.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "text_encoding.h"

// Builds JSON text by appending to strings. Keys and text values pass through JsonString for
// quoting and escaping, and each Add overload renders its value at once and hands it to AddJson,
// which joins the members. CheckFinding and CheckObject use these to make the objects of a check.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    uint8_t b = uint8_t(text[i]);
    if (b >= 0x80) {
      size_t n;
      // Sets n to the bytes to step over, so a multi-byte character is copied or replaced as one
      // unit.
      uint32_t c = DecodeUtf8At(text, i, &n);
      if (c == kNotUtf8) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a stray byte
      } else if (c <= 0x9F) {   // a C1 control: escaped too, so no terminal takes it for a command
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
        out += escaped;
      } else {
        out += text.substr(i, n);
      }
      i += n;
      continue;
    }
    switch (b) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char escaped[8];
          snprintf(escaped, sizeof escaped, "\\u%04x", b);
          out += escaped;
        } else {
          out += char(b);
        }
    }
    i++;
  }
  return out + "\"";
}

// The value goes in unescaped, so it must already be valid JSON. A repeated key is not detected
// and would appear twice.
JsonObject& JsonObject::AddJson(const std::string& key, const std::string& json) {
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(key) + ":" + json;
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& text) {
  return AddJson(key, JsonString(text));
}

JsonObject& JsonObject::Add(const std::string& key, int64_t number) {
  return AddJson(key, std::to_string(number));
}

JsonObject& JsonObject::Add(const std::string& key, const std::vector<JsonObject>& items) {
  std::string array = "[";
  // The comma precedes each item but the first, so an empty list gives [].
  for (size_t i = 0; i < items.size(); i++) array += (i ? "," : "") + items[i].Text();
  return AddJson(key, array + "]");
}

JsonObject& JsonObject::Add(const std::string& key, const std::vector<std::string>& texts) {
  std::string array = "[";
  for (size_t i = 0; i < texts.size(); i++) array += (i ? "," : "") + JsonString(texts[i]);
  return AddJson(key, array + "]");
}

JsonObject CheckFinding(const char* kind, int track, int64_t lba, const std::string& line,
                        const char* shown) {
  JsonObject o;
  o.Add("kind", kind);
  if (track > 0)
    o.Add("track", track);
  else
    o.AddNull("track");
  if (lba >= 0)
    o.Add("lba", lba);
  else
    o.AddNull("lba");
  // With "a.vzi" as shown, the line "a.vzi: bad sector" is stored as "bad sector"; a line that
  // starts otherwise is kept whole.
  const std::string prefix = std::string(shown) + ": ";
  return o.Add("text", line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line);
}

JsonObject CheckObject(const char* path, const char* status, const std::vector<JsonObject>& tracks,
                       const std::vector<JsonObject>& faults, const std::vector<JsonObject>& notes,
                       const std::string& game) {
  JsonObject o;
  o.Add("path", path).Add("status", status).Add("tracks", tracks).Add("faults", faults).Add("notes", notes);
  // The game key is present either way, null for an empty name, so readers can count on it.
  return game.empty() ? o.AddNull("game") : o.Add("game", game);
}
