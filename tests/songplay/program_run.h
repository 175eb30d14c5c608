#pragma once
// Running songplay and other programs as a user would, for end-to-end tests:
// in a folder of their own, with nothing on standard input and no driver.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace songplay::testing {

struct ProgramResult {
  int status = -1;  // the exit status; 128 + the signal when one ended it
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) in `dir`, standard input from /dev/null, without a
// terminal. SOUNDDRV_SOCKET names a socket nobody listens on; `env` adds
// NAME=value settings. With `terminal_err`, standard error is that
// descriptor instead of collected.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                         int terminal_err = -1, const std::vector<std::string>& env = {});

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names of the files in it, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// A command line that must be refused: its exit status and words its error
// line holds.
struct Refusal {
  std::vector<std::string> args;
  int status;
  std::string says;
};

// Runs each refusal: its status, one line on standard error that names the
// program and says what is wrong (a usage error adds the usage line), and the
// folder left as it was.
void ExpectRefusals(const std::vector<Refusal>& refusals, const TempFolder& dir,
                    const std::function<ProgramResult(std::vector<std::string>)>& run);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadBytes(const std::string& path);

}  // namespace songplay::testing
