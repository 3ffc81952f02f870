// The user's interface language, as the original platform's language ID:
// 0x0411 for Japanese, 0x0409 otherwise.
#pragma once

#include <cstdint>

constexpr uint16_t kLangJapanese = 0x0411;
constexpr uint16_t kLangEnglish = 0x0409;

// From the first set of LC_ALL, LC_MESSAGES, LANG: a value beginning with
// "ja" is Japanese.
uint16_t GetUserDefaultLangID();
inline bool UserIsJapanese() {
  return GetUserDefaultLangID() == kLangJapanese;
}
