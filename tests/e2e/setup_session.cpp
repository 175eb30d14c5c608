/*
 * Gives each test a scratch catalogue folder with its own copy of setup, removed again with the
 * object, and starts setup in the terminal harness. The start waits for either the set-up screen
 * or the missing-movie.cfg question, answers the question when it appears, and returns only once
 * the set-up screen stands alone and output has settled.
 */
#include "tests/e2e/setup_session.h"

#include <stdlib.h>

namespace e2e {

namespace fs = std::filesystem;

CatalogueFolder::CatalogueFolder(const std::string& program)
    : program_name_(fs::path(program).filename().string()) {
  std::string pattern = (fs::temp_directory_path() / "fb-catalogue-XXXXXX").string();
  // If no temporary folder can be made, dir_ stays empty and the destructor removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;
  std::error_code ec;  // a missing program shows when it does not start
  fs::copy_file(program, dir_ / program_name_, ec);
}

CatalogueFolder::~CatalogueFolder() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

bool StartSetup(Terminal& t, const CatalogueFolder& folder, StartOptions options,
                std::string* failure) {
  // Whatever working directory the caller asked for is replaced by the folder.
  options.cwd = folder.Path();
  return StartSetupProgram(t, folder.Program(), options, failure);
}

bool StartSetupProgram(Terminal& t, const std::string& program, const StartOptions& options,
                       std::string* failure) {
  if (!t.Start(program, options)) {
    *failure = "cannot start " + program;
    return false;
  }
  constexpr std::string_view kScreen = "V O R K A  S O F T W A R E";
  constexpr std::string_view kMissing = "MOVIE.CFG MISSING";
  // Either screen may be the first one shown, so the wait accepts both.
  if (!t.WaitFor([&] { return t.ScreenContains(kMissing) || t.ScreenContains(kScreen); })) {
    *failure = t.ScreenText();
    return false;
  }
  if (t.ScreenContains(kMissing)) {
    // Lets the question finish drawing before the 'y' is sent.
    t.WaitQuiet(100);
    t.Send("y");
  }
  // Both conditions must hold together: the set-up screen is present and the question is gone.
  if (!t.WaitFor([&] { return t.ScreenContains(kScreen) && !t.ScreenContains(kMissing); })) {
    *failure = t.ScreenText();
    return false;
  }
  // The tests then start from a screen whose output has settled.
  t.WaitQuiet(100);
  return true;
}

}  // namespace e2e
