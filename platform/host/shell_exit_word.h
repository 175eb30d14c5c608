#pragma once
// The word EXIT, typed in capitals as the DOS screen asks, ends the shell a
// program opens for its user: bash gets an exported function in its
// environment, a POSIX sh (dash) a startup file named by ENV, made in a
// private temporary file and removed once the shell has ended. The user's own
// startup files are left alone, and the shell still gets an empty command line.

#include <string>
#include <vector>

namespace platform::host {

// Whether the shell at path (judged by its file name) is one EXIT is taught to.
bool ShellLearnsExitWord(const std::string& path);

class ExitWord {
 public:
  // Adds to env what teaches the shell at path the word; nothing for others,
  // or when the startup file cannot be made.
  ExitWord(const std::string& path, std::vector<std::string>* env);
  ~ExitWord();
  ExitWord(const ExitWord&) = delete;
  ExitWord& operator=(const ExitWord&) = delete;

 private:
  std::string startup_file_;  // empty when none was made
};

}  // namespace platform::host
