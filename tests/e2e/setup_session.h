#pragma once
// Running the real setup binary in the harness: a catalogue folder of its own
// (setup keeps movie.cfg, fbprint.cfg and temp.fil beside itself) and a start
// that answers the question a new folder asks.

#include <filesystem>
#include <string>

#include "tests/e2e/terminal_harness.h"

namespace e2e {

// A temporary folder holding a copy of the program; removed with the object.
class CatalogueFolder {
 public:
  explicit CatalogueFolder(const std::string& program);
  ~CatalogueFolder();
  CatalogueFolder(const CatalogueFolder&) = delete;
  CatalogueFolder& operator=(const CatalogueFolder&) = delete;

  std::string Program() const { return (dir_ / program_name_).string(); }
  std::string Path() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
  std::string program_name_;
};

// Starts setup from the folder (as its current directory too) and waits for
// the set-up screen, answering Yes when it offers to create a missing
// movie.cfg. False, with what the screen showed, when the screen never came.
bool StartSetup(Terminal& t, const CatalogueFolder& folder, StartOptions options,
                std::string* failure);
// The same for any setup binary, started as options say (its folder, args, env).
bool StartSetupProgram(Terminal& t, const std::string& program, const StartOptions& options,
                       std::string* failure);

}  // namespace e2e
