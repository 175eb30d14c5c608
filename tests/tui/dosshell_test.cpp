/*
 * Runs the shell, either from a key press or directly, and checks what the simulated machine
 * records. This covers which program was started, the banner row shown while it runs, and one
 * memory release and one reclaim around it. It also checks that the screen, cursor, video mode and
 * current directory come back afterwards, even when the child cannot start.
 */
#include "tui/dosshell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/machine.h"
#include "tests/tui/sim_keys.h"
#include "tui/toolkit.h"

namespace tui {
namespace {

class ShellTest : public SimKeysTest {
 protected:
  void SetUp() override {
    SimKeysTest::SetUp();
    // A test changes the current directory, so it is saved here and restored in TearDown, and
    // later tests start where this one did.
    start_dir = std::filesystem::current_path();
  }
  void TearDown() override { std::filesystem::current_path(start_dir); }
  std::filesystem::path start_dir;
};

TEST_F(ShellTest, ShiftF1RunsComspecAndPutsTheScreenBack) {
  sim->SetEnvironment({"PATH=/bin", "COMSPEC=C:\\COMMAND.COM"});
  WriteAt(1, 1, 14, 1, 14, 1, 14, 1, "menu");
  CursorHide();
  const auto before = platform::video().buffer;
  std::string shell_line;
  // The callback runs in place of the child, so it captures the banner row and the cursor state
  // while the shell is active.
  sim->OnChild([&](const std::string&) {
    shell_line = sim->RowBytes(2);
    EXPECT_EQ(sim->FgAt(1, 2), 11);
    EXPECT_EQ(toolkit.CursorShown, 'y');
    return 0;
  });
  sim->PressExtended(0x54);
  // The shell consumes the key, so the read itself reports no key.
  EXPECT_EQ(Read(), KeyNone);
  ASSERT_EQ(sim->ChildrenRun().size(), 1u);
  EXPECT_EQ(sim->ChildrenRun()[0], "C:\\COMMAND.COM");
  const std::string expected =
      "Type \"EXIT\" to return to  Flickbinder   . . .  Shell = C:\\COMMAND.COM";
  EXPECT_EQ(shell_line, expected + std::string(80 - expected.size(), ' '));
  EXPECT_EQ(sim->ReleaseCount(), 1);
  EXPECT_EQ(sim->ReclaimCount(), 1);
  // The whole text buffer, characters and attributes, must match the picture taken before the
  // shell ran.
  EXPECT_TRUE(platform::video().buffer == before);
  EXPECT_EQ(toolkit.CursorShown, 'n');
  EXPECT_EQ(platform::video().mode, platform::kModeColourText);
}

TEST_F(ShellTest, TheLastStringNamingComspecWinsFromItsNinthCharacter) {
  sim->SetEnvironment({"COMSPEC=/bin/sh", "MYCOMSPEC=/usr/bin/zsh", "PATH=/bin"});
  // With ".dos" the program comes from the environment. The last string containing COMSPEC wins,
  // read from its ninth character: "MYCOMSPEC=/usr/bin/zsh" gives "C=/usr/bin/zsh". Any other
  // argument is run exactly as given.
  RunShell(".dos");
  ASSERT_EQ(sim->ChildrenRun().size(), 1u);
  EXPECT_EQ(sim->ChildrenRun()[0], "C=/usr/bin/zsh");
  RunShell("/usr/bin/other-program");
  EXPECT_EQ(sim->ChildrenRun()[1], "/usr/bin/other-program");
}

TEST_F(ShellTest, TheWholeCurrentDirectoryComesBackAfterTheChild) {
  namespace fs = std::filesystem;
  const fs::path deep = fs::temp_directory_path() / ("shell_test_" + std::to_string(getpid())) /
                        "CATALOG" / "DATA" / "PRINTERS";
  fs::create_directories(deep);
  fs::current_path(deep);
  // The child moves to the root, so the test can show that the full directory path is put back
  // afterwards.
  sim->OnChild([](const std::string&) {
    fs::current_path("/");
    return 0;
  });
  RunShell(".dos");
  // The comparison uses the canonical form because the reported current path has symlinks in the
  // temporary path resolved.
  EXPECT_EQ(fs::current_path(), fs::canonical(deep));
  fs::current_path(start_dir);
  fs::remove_all(deep.parent_path().parent_path().parent_path());
}

TEST_F(ShellTest, AChildThatCannotStartStillRestoresTheScreen) {
  // Starting the child fails with error 2, yet the drawn text and the shown cursor must still be
  // restored.
  sim->InjectError(platform::sim::DosCall::kRunChild, 2);
  WriteAt(5, 5, 7, 0, 7, 0, 7, 0, "kept");
  CursorShow();
  RunShell(".dos");
  EXPECT_EQ(sim->RowBytes(5, 5, 8), "kept");
  EXPECT_EQ(toolkit.CursorShown, 'y');
}

}  // namespace
}  // namespace tui
