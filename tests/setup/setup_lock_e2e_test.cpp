// The real setup binary, twice on one catalogue folder in two terminals, and
// the line a disk-error halt leaves on standard error.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/setup_session.h"

namespace {

namespace fs = std::filesystem;
namespace keys = e2e::keys;
using e2e::CatalogueFolder;
using e2e::Terminal;

constexpr std::string_view kSetUpScreen = "V O R K A  S O F T W A R E";
constexpr std::string_view kEditorScreen = "Add/Edit printer settings.";
constexpr std::string_view kInUse = "Catalogue In Use";
constexpr int kTimeoutMs = 10000;

// Every file of the folder with its bytes.
std::map<std::string, std::string> Snapshot(const CatalogueFolder& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder.Path())) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

bool Start(Terminal& t, const CatalogueFolder& folder) {
  e2e::StartOptions options;
  options.cwd = folder.Path();
  return t.Start(folder.Program(), options);
}

void Key(Terminal& t, std::string_view key, std::string_view then_shown) {
  t.Send(key);
  ASSERT_TRUE(t.WaitForText(then_shown, kTimeoutMs)) << t.ScreenText();
  t.WaitQuiet(60);
}

// One key at a time: the field editor acts only on the last of waiting keys.
void TypeName(Terminal& t, std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) Key(t, name.substr(i, 1), name.substr(0, i + 1));
}

void Leave(Terminal& t, int code) {
  t.Send(keys::kEsc);
  ASSERT_TRUE(t.WaitExit(kTimeoutMs)) << t.ScreenText();
  EXPECT_EQ(t.ExitCode(), code);
  EXPECT_EQ(t.RestoreProblems(), "");
  EXPECT_EQ(t.Output().find("Sanitizer"), std::string::npos) << t.Output();
}

TEST(SetupLockEndToEnd, ASecondSetupOnTheFolderLosesNothing) {
  CatalogueFolder folder(FB_SETUP_BINARY);
  Terminal a;
  std::string failure;
  ASSERT_TRUE(e2e::StartSetup(a, folder, {}, &failure)) << failure;
  const auto before = Snapshot(folder);

  // B, in another terminal, finds the catalogue in use and ends at a key.
  {
    Terminal b;
    ASSERT_TRUE(Start(b, folder));
    ASSERT_TRUE(b.WaitForText(kInUse, kTimeoutMs)) << b.ScreenText();
    EXPECT_TRUE(b.ScreenContains("By Another Setup."));
    EXPECT_FALSE(b.ScreenContains(kSetUpScreen));
    b.WaitQuiet(100);
    Leave(b, 1);
    EXPECT_NE(
        b.Output().find("setup: the catalogue in " + folder.Path() + " is in use by another setup"),
        std::string::npos)
        << b.Output();
  }
  EXPECT_EQ(Snapshot(folder), before);

  // A adds a printer and saves it; nothing of B's came between.
  Key(a, keys::kDown, " Add New Printer");
  Key(a, keys::kEnter, kEditorScreen);
  TypeName(a, "New From A");
  Key(a, keys::kEsc, "Save Printer");
  Key(a, "y", kSetUpScreen);
  Leave(a, 0);
  const std::string cfg = Snapshot(folder)["movie.cfg"];
  EXPECT_NE(cfg.find("New From A"), std::string::npos);
  EXPECT_EQ(cfg.size(), 4u * 162);

  // With A gone, the next setup opens the catalogue as usual.
  Terminal c;
  ASSERT_TRUE(Start(c, folder));
  ASSERT_TRUE(c.WaitForText(kSetUpScreen, kTimeoutMs)) << c.ScreenText();
  EXPECT_FALSE(c.ScreenContains(kInUse));
  c.WaitQuiet(100);
  Leave(c, 0);
}

TEST(SetupLockEndToEnd, AKilledSetupLeavesNoLockBehind) {
  CatalogueFolder folder(FB_SETUP_BINARY);
  {
    Terminal a;
    std::string failure;
    ASSERT_TRUE(e2e::StartSetup(a, folder, {}, &failure)) << failure;
    a.Signal(SIGKILL);
    ASSERT_TRUE(a.WaitExit(kTimeoutMs));
  }
  Terminal b;
  ASSERT_TRUE(Start(b, folder));
  ASSERT_TRUE(b.WaitForText(kSetUpScreen, kTimeoutMs)) << b.ScreenText();
  b.WaitQuiet(100);
  Leave(b, 0);
}

// A folder, or a FIFO (in any letter case), where movie.cfg should be: the
// FIFO once left setup waiting on its first read for good.
TEST(SetupLockEndToEnd, TheDiskErrorHaltNamesWhatFailedOnStandardError) {
  struct Case {
    const char* name;
    bool fifo;
    const char* reason;
  } const cases[] = {
      {"movie.cfg", false, "Is a directory"},
      {"movie.cfg", true, "not a regular file"},
      {"MOVIE.CFG", true, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(c.fifo ? " as a FIFO" : " as a folder"));
    CatalogueFolder folder(FB_SETUP_BINARY);
    const fs::path file = fs::path(folder.Path()) / c.name;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else {
      fs::create_directory(file);
    }
    Terminal t;
    ASSERT_TRUE(Start(t, folder));
    ASSERT_TRUE(t.WaitForText("File access denied", kTimeoutMs)) << t.ScreenText();
    t.WaitQuiet(1000);
    t.Send("x");
    ASSERT_TRUE(t.WaitExit(kTimeoutMs)) << t.ScreenText();
    EXPECT_EQ(t.ExitCode(), 0);
    const std::string notice = "Program execution halted due to a disk error.";
    const std::string report =
        "setup: " + std::string(c.name) + ": cannot open in " + folder.Path() + ": " + c.reason;
    EXPECT_TRUE(t.ScreenContains(notice)) << t.ScreenText();
    EXPECT_TRUE(t.ScreenContains(report)) << t.ScreenText();
    // After the terminal is given back, below the notice.
    const std::string& out = t.Output();
    EXPECT_GT(out.find(report), out.rfind(notice));
    EXPECT_EQ(t.RestoreProblems(), "");
    EXPECT_FALSE(fs::exists(fs::path(folder.Path()) / "fbprint.cfg"));
  }
}

}  // namespace
