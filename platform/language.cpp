/*
 * Works out the interface language afresh from the environment at each call.
 */
#include "language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

uint16_t GetUserDefaultLangID() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    // An empty value is passed over; LC_ALL=C gives English even with LANG=ja_JP.
    if (value && *value) return strncmp(value, "ja", 2) == 0 ? kLangJapanese : kLangEnglish;
  }
  return kLangEnglish;
}
