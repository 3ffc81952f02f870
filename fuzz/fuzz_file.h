// For readers that open a path: the fuzzer's bytes as a file in a folder of
// this process's own, rewritten for every input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// The folder and its files go when the process ends normally.
inline const std::string& FuzzFolder() {
  static std::string made;
  static const std::string folder = [] {
    char pattern[] = "/tmp/vzi-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) return std::string("/tmp");
    made = pattern;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return made;
  }();
  return folder;
}

// Writes bytes as name in the fuzz folder; returns its path.
inline std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = FuzzFolder() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
  }
  return path;
}
