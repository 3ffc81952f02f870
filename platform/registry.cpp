/*
 * Keeps a tree of named keys in a text file and holds no copy of it between calls. Apart from
 * CloseKey, the operations load the file into a fresh Node tree and find the key by its path;
 * those that change something write the whole tree back through Save. A Key is therefore only a
 * path and an access mask, and it can outlive the node it names. Results are 1 for success and 0
 * for a missing key, refused access or a failed write.
 */
#include "registry.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <vector>

namespace reg {

const Key kClassesRoot{"HKEY_CLASSES_ROOT", kFull};
const Key kCurrentUser{"HKEY_CURRENT_USER", kFull};

namespace {

// One key and, by value, the subtree below it. hasDefault tells an empty default from none at all.
// A pointer to a child is good only until the children vector holding it next grows or shrinks.
struct Node {
  std::string name;
  bool hasDefault = false;
  std::string defaultValue;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<Node> children;
};

bool Same(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Empty parts are dropped, so leading, trailing and doubled backslashes make no difference. An
// empty path gives no parts, which Walk resolves to the root.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= path.size()) {
    size_t at = path.find('\\', from);
    if (at == std::string::npos) at = path.size();
    if (at > from) parts.push_back(path.substr(from, at - from));
    from = at + 1;
  }
  return parts;
}

Node* Child(Node* n, const std::string& name) {
  for (Node& c : n->children)
    if (Same(c.name, name)) return &c;
  return nullptr;
}

// ---- the text form: [path], @="default", "name"="value"; \ and " escaped

std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

// On success *at moves just past the closing quote, so the caller can go on with what follows.
// Without a closing quote it returns false and leaves *at alone, but *out already holds the text
// read so far.
bool Unquote(const std::string& s, size_t* at, std::string* out) {
  if (*at >= s.size() || s[*at] != '"') return false;
  out->clear();
  for (size_t i = *at + 1; i < s.size(); i++) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      *out += s[++i];
    } else if (s[i] == '"') {
      *at = i + 1;
      return true;
    } else {
      *out += s[i];
    }
  }
  return false;
}

// With create set, missing keys are added on the way in the spelling given, so the result is never
// null. Otherwise the first missing part ends the walk with nullptr.
Node* Walk(Node* root, const std::vector<std::string>& parts, bool create) {
  Node* n = root;
  for (const std::string& p : parts) {
    Node* c = Child(n, p);
    if (!c) {
      if (!create) return nullptr;
      Node child;
      child.name = p;
      n->children.push_back(std::move(child));
      c = &n->children.back();
    }
    n = c;
  }
  return n;
}

Node Load(const Store& store) {
  Node root;
  std::ifstream in(store.path);
  std::string line;
  Node* current = nullptr;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      // A header also creates missing parents, so a child may come before its parent in the file.
      // current stays valid until the next header, since nodes are added nowhere else in this
      // loop.
      current = Walk(&root, Split(line.substr(1, line.size() - 2)), true);
    } else if (current && line.rfind("@=", 0) == 0) {
      size_t at = 2;
      current->hasDefault = Unquote(line, &at, &current->defaultValue);
    } else if (current && !line.empty() && line[0] == '"') {
      size_t at = 0;
      std::string name, value;
      // For "a"="b" the first Unquote leaves at on 3, the equals sign; the increment makes it 4,
      // where the second string opens.
      if (Unquote(line, &at, &name) && at < line.size() && line[at] == '=' &&
          (++at, Unquote(line, &at, &value)))
        current->values.push_back({name, value});
    }
  }
  return root;
}

void Write(std::FILE* f, const Node& n, const std::string& path) {
  if (!path.empty()) {
    // A key without values still gets its header, as that line alone makes it exist at the next
    // Load.
    std::fprintf(f, "[%s]\n", path.c_str());
    if (n.hasDefault) std::fprintf(f, "@=%s\n", Quote(n.defaultValue).c_str());
    for (const auto& [name, value] : n.values)
      std::fprintf(f, "%s=%s\n", Quote(name).c_str(), Quote(value).c_str());
    std::fprintf(f, "\n");
  }
  for (const Node& c : n.children) Write(f, c, path.empty() ? c.name : path + "\\" + c.name);
}

bool Save(const Store& store, const Node& root) {
  if (store.readOnly || store.path.empty()) return false;
  std::string temp = store.path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "; VZI Utility: file types and their commands\n\n");
  Write(f, root, "");
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file. fclose comes first in its expression so that it runs even after a failed
  // flush.
  bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), store.path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::string Join(const Key& parent, const std::string& sub) {
  return sub.empty() ? parent.path : parent.path + "\\" + sub;
}

}  // namespace

int OpenKey(const Store& store, const Key& parent, const std::string& sub, int access, Key* out) {
  if (store.path.empty()) return 0;
  Node root = Load(store);
  std::string path = Join(parent, sub);
  std::vector<std::string> parts = Split(path);
  // The roots always exist.
  if (parts.size() > 1 && !Walk(&root, parts, false)) return 0;
  // Any bit besides kRead asks for a change: kFull is 7, and 7 & ~1 leaves 6, so a read-only store
  // refuses it.
  if ((access & ~kRead) && store.readOnly) return 0;
  *out = Key{path, access};
  return 1;
}

int CreateKey(const Store& store, const Key& parent, const std::string& sub, int access, Key* out,
              bool* existed) {
  if (store.path.empty()) return 0;
  Node root = Load(store);
  std::string path = Join(parent, sub);
  bool found = Walk(&root, Split(path), false) != nullptr;
  // Set before anything can be saved, so the answer holds even when the call then fails.
  if (existed) *existed = found;
  if (!found) {
    Walk(&root, Split(path), true);
    // Save itself refuses a read-only store; only the branch for an existing key needs its own
    // check.
    if (!Save(store, root)) return 0;
  } else if ((access & ~kRead) && store.readOnly) {
    return 0;
  }
  *out = Key{path, access};
  return 1;
}

int SetDefault(const Store& store, const Key& key, const std::string& value) {
  if (!(key.access & kSetValue)) return 0;
  Node root = Load(store);
  Node* n = Walk(&root, Split(key.path), false);
  if (!n) return 0;
  n->hasDefault = true;
  n->defaultValue = value;
  return Save(store, root);
}

int QueryDefault(const Store& store, const Key& key, std::string* value) {
  Node root = Load(store);
  Node* n = Walk(&root, Split(key.path), false);
  if (!n || !n->hasDefault) return 0;
  *value = n->defaultValue;
  return 1;
}

int QueryInfo(const Store& store, const Key& key, int* subKeys, int* longestName) {
  Node root = Load(store);
  Node* n = Walk(&root, Split(key.path), false);
  if (!n) return 0;
  *subKeys = int(n->children.size());
  *longestName = 0;
  for (const Node& c : n->children) *longestName = std::max(*longestName, int(c.name.size()));
  return 1;
}

// Indexes follow the order in the file and apply to a fresh load. Deleting key i moves the later
// ones down by one, so a loop that deletes must stay at i or run from the end.
int EnumKey(const Store& store, const Key& key, int index, std::string* name) {
  Node root = Load(store);
  Node* n = Walk(&root, Split(key.path), false);
  if (!n || index < 0 || index >= int(n->children.size())) return 0;
  *name = n->children[size_t(index)].name;
  return 1;
}

int DeleteKey(const Store& store, const Key& parent, const std::string& sub) {
  Node root = Load(store);
  std::vector<std::string> parts = Split(Join(parent, sub));
  // A single part names a root, which cannot be deleted.
  if (parts.size() < 2) return 0;
  std::string last = parts.back();
  parts.pop_back();
  Node* p = Walk(&root, parts, false);
  if (!p) return 0;
  for (size_t i = 0; i < p->children.size(); i++) {
    if (!Same(p->children[i].name, last)) continue;
    if (!p->children[i].children.empty()) return 0;
    p->children.erase(p->children.begin() + long(i));
    return Save(store, root);
  }
  return 0;
}

int SetValue(const Store& store, const Key& key, const std::string& name, const std::string& value) {
  if (!(key.access & kSetValue)) return 0;
  Node root = Load(store);
  Node* n = Walk(&root, Split(key.path), false);
  if (!n) return 0;
  for (auto& v : n->values)
    if (Same(v.first, name)) {
      v.second = value;
      return Save(store, root);
    }
  n->values.push_back({name, value});
  return Save(store, root);
}

int QueryValue(const Store& store, const Key& key, const std::string& name, std::string* value) {
  Node root = Load(store);
  Node* n = Walk(&root, Split(key.path), false);
  if (!n) return 0;
  for (const auto& v : n->values)
    if (Same(v.first, name)) {
      *value = v.second;
      return 1;
    }
  return 0;
}

int DeleteValue(const Store& store, const Key& key, const std::string& name) {
  if (!(key.access & kSetValue)) return 0;
  Node root = Load(store);
  Node* n = Walk(&root, Split(key.path), false);
  if (!n) return 0;
  for (size_t i = 0; i < n->values.size(); i++)
    if (Same(n->values[i].first, name)) {
      n->values.erase(n->values.begin() + long(i));
      return Save(store, root);
    }
  return 0;
}

// Nothing is held open, so closing only clears the access mask; SetDefault, SetValue and
// DeleteValue then refuse the key.
void CloseKey(Key* key) {
  key->access = 0;
}

}  // namespace reg
