#pragma once
// Runs picshow as a script or a file manager would: no terminal (a new
// session, standard input and output on /dev/null), no display server.

#include <filesystem>
#include <string>
#include <vector>

namespace picshow_test {

struct Result {
  int status = -1;  // the exit status; -1 when it did not end by itself
  std::string err;  // what it wrote on standard error
};

// picshow with the arguments in dir, killed if it has not ended within
// kill_after_ms (it would be waiting for a key). env: NAME=VALUE settings added.
Result RunWithoutTerminal(const std::vector<std::string>& args, const std::filesystem::path& dir,
                          const std::vector<std::string>& env = {}, int kill_after_ms = 20000);

// Any program, the same way; argv[0] is the program's path.
Result RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                  const std::vector<std::string>& env = {}, int kill_after_ms = 20000);

}  // namespace picshow_test
