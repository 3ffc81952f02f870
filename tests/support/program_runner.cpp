/*
 * Runs a copy of the program in a temporary folder and collects its exit status and output. The
 * constructor makes the copy, WriteSettings and Put place files around it, and Run passes input
 * and output through files in the same folder, overwritten on each run.
 */
#include "program_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

ProgramRunner::ProgramRunner(const std::string& program) {
  program_ = dir_.File("VZIUtil");
  std::filesystem::copy_file(program, program_);
  std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
}

void ProgramRunner::WriteSettings(const std::string& text) {
  WriteFileBytes(dir_.File("VZIUtil.ini"), Bytes(text.begin(), text.end()));
}

RunResult ProgramRunner::Run(const std::string& args, const std::string& input, const std::string& shell) {
  std::string out = dir_.File(".out"), err = dir_.File(".err"), in = dir_.File(".in");
  WriteFileBytes(in, Bytes(input.begin(), input.end()));
  // The redirections belong to the program alone, so output of the `shell` commands is not
  // captured. The text is read twice, by the sh of system() inside double quotes and then by bash.
  std::string cmd = "cd '" + dir_.path() + "' && " + (shell.empty() ? "" : shell + "; ") +
                    "env -u DISPLAY -u WAYLAND_DISPLAY LANG=C '" + program_ + "' " + args + " <'" + in +
                    "' >'" + out + "' 2>'" + err + "'";
  int status = system(("bash -c \"" + cmd + "\"").c_str());
  Bytes o = ReadFileBytes(out), e = ReadFileBytes(err);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(o.begin(), o.end()),
          std::string(e.begin(), e.end())};
}

void ProgramRunner::Put(const std::string& name, const Bytes& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
  WriteFileBytes(File(name), bytes);
}
