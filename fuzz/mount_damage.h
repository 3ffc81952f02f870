// Damaged images against the mount: two small compressed images (LZ, and
// High Compress with runs that restart and one that never does) are made by
// the program's own writer, damaged as a recipe of bytes says (bits
// flipped, a run of random bytes, a chunk header or table value changed,
// the file cut, the layout code changed), mounted, and every unit of every
// mounted file is read in random order. What must hold: where a whole
// decode of the damaged image fails, each unit read equals the undamaged
// image's (or the read fails); where it succeeds, each unit equals what
// that decode gives. The one thing the format cannot see when a decode
// fails elsewhere too: changed bytes of a stored chunk, which keep no
// check; those units are let be.
//
// Shared by the test suite (a few hundred seeded recipes) and the fuzz
// target (recipes from libFuzzer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class MountDamageCheck {
 public:
  // Makes the images and their references in `folder` (which must exist).
  explicit MountDamageCheck(const std::string& folder);
  ~MountDamageCheck();
  bool ready() const;  // the images were made and read back whole

  struct Result {
    std::string broken;         // empty when everything held, else what did not
    std::string damage;         // the damage done, in words
    bool decodeFailed = false;  // a whole decode of the damaged image failed
    int64_t unitsRead = 0;      // units handed out
    int64_t unitsFailed = 0;    // units whose read failed
  };
  // Damages a copy of one image as `recipe` says and checks its mount.
  Result Run(const uint8_t* recipe, size_t size);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
