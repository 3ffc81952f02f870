// Runs the real program in the terminal front end, copied into a folder of
// its own (its settings file lies beside it).
#pragma once

#include <string>

#include "test_files.h"

struct RunResult {
  int status;
  std::string out, err;
};

class ProgramRunner {
 public:
  explicit ProgramRunner(const std::string& program);
  const TempDir& dir() const { return dir_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // The settings file beside the program.
  void WriteSettings(const std::string& text);
  // Writes a file of the folder, making its parent folders.
  void Put(const std::string& name, const Bytes& bytes) const;
  // Runs with the arguments (shell words) in the folder, `input` on standard input.
  // `shell` runs first in the same shell (limits, traps).
  RunResult Run(const std::string& args, const std::string& input = "", const std::string& shell = "");

 private:
  TempDir dir_;
  std::string program_;
};
