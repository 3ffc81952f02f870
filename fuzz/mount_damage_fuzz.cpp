// Damaged images against the mount: the bytes are a recipe of damage to
// one of two small compressed images (mount_damage.h); a mount that hands
// out a unit a whole decode would have refused, or refuses one a whole
// decode of the damaged image gives, aborts. Seeds: one recipe of each
// kind of damage for each image.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "mount_damage.h"

namespace {

// A folder of its own for the images, removed at exit.
struct Workspace {
  Workspace() {
    char name[] = "/tmp/vzi-mount-damage-XXXXXX";
    if (mkdtemp(name)) folder = name;
    check = std::make_unique<MountDamageCheck>(folder);
  }
  ~Workspace() {
    check.reset();
    rmdir(folder.c_str());
  }
  std::string folder;
  std::unique_ptr<MountDamageCheck> check;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace work;
  if (!work.check->ready()) {
    fprintf(stderr, "mount_damage: the images could not be made in %s\n", work.folder.c_str());
    abort();
  }
  MountDamageCheck::Result r = work.check->Run(data, size);
  if (!r.broken.empty()) {
    fprintf(stderr, "mount_damage: %s: %s\n", r.damage.c_str(), r.broken.c_str());
    abort();
  }
  return 0;
}
