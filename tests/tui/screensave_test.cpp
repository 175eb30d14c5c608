/*
 * Saving and restoring bands of screen rows on the simulated machine must put back characters,
 * attributes and the cursor's visibility, and these tests check that. The fixture installs the
 * simulator, starts the toolkit and paints each row with its own letter, so a row restored to the
 * wrong place shows up as a wrong letter. Further tests check the single-row saves of rows 22 to
 * 24, and the file lookup and delete helpers, including their response to an injected search
 * error.
 */
#include "tui/screensave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace tui {
namespace {

namespace fs = std::filesystem;
using platform::sim::SimMachine;

class ScreenSaveTest : public ::testing::Test {
 protected:
  // The simulator is installed before InitToolkit, so the toolkit starts on the simulated machine.
  void SetUp() override {
    sim = &SimMachine::Install();
    InitToolkit();
    // Screen row r holds 'a' + r - 1, and attributes cycle 0x17, 0x18, 0x19 across the columns.
    Paint('a', 0x17);
  }

  // Every row its own character, so a row in the wrong place shows.
  static void Paint(char base, uint8_t attr) {
    auto& video = platform::video();
    for (int row = 0; row < platform::kRows; ++row) {
      for (int col = 0; col < platform::kColumns; ++col) {
        video.Char(col, row) = static_cast<uint8_t>(base + row);
        // Columns differ in attribute too: screen column 2 (index 1) gets 0x17 + 1 = 0x18, the
        // value checked after a restore.
        video.Attr(col, row) = static_cast<uint8_t>(attr + col % 3);
      }
    }
  }

  SimMachine* sim = nullptr;
};

TEST_F(ScreenSaveTest, AWholeScreenAndTheCursorsVisibilityComeBack) {
  // Both states are tried, so a restore must set the visibility it saved rather than leave
  // whatever is current.
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    Paint('a', 0x17);
    shown ? CursorShow() : CursorHide();
    const auto before = platform::video().buffer;
    SaveScreen(1, 25);
    Paint('A', 0x40);
    // The visibility is flipped after the save, so only a restore can bring back the expected
    // state.
    shown ? CursorHide() : CursorShow();
    RestoreScreen(1, 25);
    EXPECT_EQ(platform::video().buffer, before);
    EXPECT_EQ(toolkit.CursorShown, shown ? 'y' : 'n');
    EXPECT_EQ(platform::video().CursorHidden(), !shown);
  }
}

TEST_F(ScreenSaveTest, RestoringFewerRowsPutsBackOnlyThoseAndStillSetsTheCursor) {
  CursorHide();
  SaveScreen(1, 25);
  Paint('A', 0x40);
  CursorShow();
  // Only rows 3 and 4 return, yet the cursor must still go back to hidden; rows 2 and 5 keep the
  // second paint ('A' + 1, 'A' + 4).
  RestoreScreen(3, 4);
  EXPECT_EQ(sim->RowBytes(2), std::string(80, 'B'));
  EXPECT_EQ(sim->RowBytes(3), std::string(80, 'c'));
  EXPECT_EQ(sim->RowBytes(4), std::string(80, 'd'));
  EXPECT_EQ(sim->AttrAt(2, 4), 0x18);
  EXPECT_EQ(sim->RowBytes(5), std::string(80, 'E'));
  EXPECT_EQ(toolkit.CursorShown, 'n');

  // A band keeps each byte at its place: saving row 10 leaves the other rows
  // of the earlier save as they were.
  SaveScreen(10, 10);
  // Row 10 shows 'J' here, because the second paint never touched it after the save of row 10. Row
  // 3 must still come from the first save.
  Paint('0', 0x20);
  RestoreScreen(3, 3);
  RestoreScreen(10, 10);
  EXPECT_EQ(sim->RowBytes(3), std::string(80, 'c'));
  EXPECT_EQ(sim->RowBytes(10), std::string(80, 'J'));
  // Row 4 was not restored, so it shows the third paint, '0' + 3.
  EXPECT_EQ(sim->RowBytes(4), std::string(80, '3'));
}

TEST_F(ScreenSaveTest, RowSavesKeepOneRowEachAndLeaveTheCursor) {
  CursorShow();
  // The cursor is shown while saving and hidden afterwards; the row saves must leave it hidden.
  SaveRow22();
  SaveRow23();
  SaveRow24();
  Paint('A', 0x40);
  CursorHide();
  RestoreRow22();
  RestoreRow24();
  // Row 22 holds 'a' + 21, because row r is painted with base + r - 1.
  EXPECT_EQ(sim->RowBytes(22), std::string(80, 'a' + 21));
  EXPECT_EQ(sim->RowBytes(23), std::string(80, 'A' + 22));
  EXPECT_EQ(sim->RowBytes(24), std::string(80, 'a' + 23));
  // Rows 21 and 25 were never saved, so they keep the second paint.
  EXPECT_EQ(sim->RowBytes(21), std::string(80, 'A' + 20));
  EXPECT_EQ(sim->RowBytes(25), std::string(80, 'A' + 24));
  // Row 23 is restored last to show that each row's save is kept apart from the others.
  RestoreRow23();
  EXPECT_EQ(sim->RowBytes(23), std::string(80, 'a' + 22));
  EXPECT_EQ(toolkit.CursorShown, 'n');
}

TEST_F(ScreenSaveTest, FilesAreFoundAndDeletedByTheirWholePath) {
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // directories.
  const fs::path dir = fs::temp_directory_path() / ("screensave_" + std::to_string(getpid()));
  const fs::path deep = dir / "a-folder-with-a-long-name" / "another-long-folder-name";
  fs::create_directories(deep);
  const std::string file = (deep / "temp.fil").string();
  // The path is required to be longer than 40 characters, so a lookup that used only part of it
  // would fail.
  ASSERT_GT(file.size(), 40u);
  EXPECT_FALSE(FileExists(file));
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(deep.string()));  // a directory is not a file
  // A name that is a prefix of the real file must not count as that file.
  EXPECT_FALSE(FileExists((deep / "temp.fi").string()));

  // While the injected search error is pending, the lookup reports no file even though one exists.
  sim->InjectError(platform::sim::DosCall::kFindFirst, 152);
  EXPECT_FALSE(FileExists(file));  // any error of the search
  // The error is injected again, and the delete must then leave the file alone.
  sim->InjectError(platform::sim::DosCall::kFindFirst, 152);
  DeleteIfExists(file);
  EXPECT_TRUE(fs::exists(file));

  DeleteIfExists(file);
  EXPECT_FALSE(fs::exists(file));
  DeleteIfExists(file);  // nothing there: nothing happens
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tui
