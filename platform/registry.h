// A small registry: a tree of keys, each with an unnamed default value and
// named values, kept as a readable text file (written atomically). Keys are
// compared without regard to case. The operations are those the file-type
// registration uses; every call takes effect in the file at once.
#pragma once

#include <string>

namespace reg {

enum Access : int {
  kRead = 1,
  kSetValue = 2,
  kCreateSubKey = 4,
  kWrite = kSetValue | kCreateSubKey,
  kFull = 7
};

// An open key: its full path from a root ("HKEY_CLASSES_ROOT\.VZI") and the
// access it was opened with.
struct Key {
  std::string path;
  int access = 0;
};

extern const Key kClassesRoot;
extern const Key kCurrentUser;

// A store: its file (none: every operation fails), and whether it refuses
// every change (as without rights to the keys). The front end makes it and
// hands it to what registers file types.
struct Store {
  std::string path;
  bool readOnly = false;
};

int OpenKey(const Store& store, const Key& parent, const std::string& sub, int access,
            Key* out);  // fails when missing
int CreateKey(const Store& store, const Key& parent, const std::string& sub, int access, Key* out,
              bool* existed);
int SetDefault(const Store& store, const Key& key, const std::string& value);
int QueryDefault(const Store& store, const Key& key, std::string* value);  // fails when there is none
int QueryInfo(const Store& store, const Key& key, int* subKeys, int* longestName);
int EnumKey(const Store& store, const Key& key, int index, std::string* name);
int DeleteKey(const Store& store, const Key& parent,
              const std::string& sub);  // fails when it still has sub keys
int SetValue(const Store& store, const Key& key, const std::string& name, const std::string& value);
int DeleteValue(const Store& store, const Key& key, const std::string& name);
int QueryValue(const Store& store, const Key& key, const std::string& name, std::string* value);
void CloseKey(Key* key);

}  // namespace reg
