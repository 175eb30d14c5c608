/*
 * Tests guarded-call error handling on a simulated machine: GuardedCall runs a callable that
 * returns a DOS error number and, unless the error is expected or dialogs are off, sounds a cue,
 * draws a three-row dialog and waits for an answer. A retry answer repeats the call and puts the
 * screen back; an abort or any-key answer halts by throwing ProgramExit after writing a notice and
 * a report line. The helpers script answers through typed keys and pauses, and the tests check
 * screen bytes, attributes, tones and exit reports, ending with how Linux file errors become DOS
 * numbers.
 */
#include "storage/fileaccess.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "storage/recordfile.h"
#include "storage_fixture.h"
#include "tui/diskerror.h"
#include "tui/keyreader.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace storage::testing {
namespace {

using platform::sim::DosCall;
using platform::sim::ProgramExit;

constexpr uint8_t kFrameAttr = 0x70;  // black on light grey
// Attribute of the middle line of the generic dialog, which differs from the frame's.
constexpr uint8_t kGenericAttr = 0x07;
// Extended key codes of the up and down arrows, sent through PressExtended.
constexpr uint8_t kUp = 0x48, kDown = 0x50;

class FileAccessTest : public StorageTest {
 protected:
  // Every cell distinct enough that a lost or moved row shows.
  void FillScreen() {
    auto& video = platform::video();
    for (int row = 0; row < platform::kRows; ++row) {
      for (int col = 0; col < platform::kColumns; ++col) {
        // Each row gets its own letter and attribute, e.g. row 0 holds 'A' on 0x10, so a row
        // restored to the wrong place fails the buffer compare.
        video.Char(col, row) = static_cast<uint8_t>('A' + row);
        video.Attr(col, row) = static_cast<uint8_t>(0x10 + row);
      }
    }
  }

  // A guarded call that fails with `error` `failures` times, then succeeds.
  static void FailingCall(int16_t error, int failures = 1) {
    // The lambda returns error while the counter is positive and 0 afterwards, so by default a
    // retry succeeds on the second attempt, and failures = 0 succeeds at once.
    int left = failures;
    GuardedCall([&] { return left-- > 0 ? error : 0; });
  }

  // Runs a failing call that the user answers; the program must end.
  int ExpectHalt(int16_t error) {
    // The halt arrives as a ProgramExit exception; returning normally means the call ended without
    // halting.
    try {
      FailingCall(error);
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "error " << error << " did not end the program";
    return -1;
  }

  // Pads text to 47 bytes and adds one border byte on each side: 49 bytes, the width of columns 20
  // to 68 that the tests read.
  std::string Framed(std::string_view text) {
    std::string line(text);
    line.resize(47, ' ');
    return "\xB3" + line + "\xB3";
  }
};

TEST_F(FileAccessTest, SuccessIsGoodAndLeavesScreenAndSpeakerAlone) {
  FillScreen();
  const auto before = platform::video().buffer;
  // With no failures the first attempt succeeds, so no dialog or cue may appear.
  FailingCall(0, 0);
  EXPECT_EQ(io.Status, CallStatus::kGood);
  EXPECT_TRUE(io.IoOk);
  EXPECT_EQ(io.LastError, 0);
  EXPECT_EQ(io.PendingError, 0);
  EXPECT_EQ(platform::video().buffer, before);
  EXPECT_TRUE(sim->Tones().empty());
}

TEST_F(FileAccessTest, ExpectedErrorsAndDisabledDialogsAbortQuietly) {
  FillScreen();
  const auto before = platform::video().buffer;

  // An expected error aborts without a dialog or cue.
  ExpectError(2);
  RecordFile file;
  OpenRecordFile(file, Path("missing.cfg"), 162);
  EXPECT_EQ(io.Status, CallStatus::kAbort);
  EXPECT_FALSE(io.IoOk);
  EXPECT_EQ(io.LastError, 2);
  // The expectation stays for later operations until cleared.
  FailingCall(2);
  EXPECT_EQ(io.LastError, 2);

  ClearExpectedErrors();
  // With dialogs off every failure aborts quietly, whatever the error.
  io.DialogsEnabled = false;
  FailingCall(101);  // even a full disk
  EXPECT_EQ(io.Status, CallStatus::kAbort);
  EXPECT_EQ(io.LastError, 101);

  EXPECT_EQ(platform::video().buffer, before);
  EXPECT_TRUE(sim->Tones().empty());
}

TEST_F(FileAccessTest, AnEleventhExpectedErrorIsIgnoredAndStillRaisesTheDialog) {
  // Ten entries fill the list; the eleventh, error 2, is dropped, which the slot 9 check and the
  // dialog for error 2 both show.
  for (int16_t e = 10; e < 20; ++e) ExpectError(e);
  ExpectError(2);
  EXPECT_EQ(io.ExpectedErrors[9], 19);
  FailingCall(15);  // an expected one still aborts quietly
  EXPECT_EQ(io.LastError, 15);
  // The pause lets the typed answer arrive after the cue, which flushes keys typed during it.
  sim->Pause(100);
  sim->TypeText("a");
  EXPECT_EQ(ExpectHalt(2), 0);
  EXPECT_EQ(sim->RowBytes(2, 20, 68), Framed("  File not found.    (R)etry - (A)bort"));
}

TEST_F(FileAccessTest, EveryNamedErrorShowsALineOfItsOwnAndTakesTheAnswerItOffers) {
  struct Case {
    int16_t error;
    bool anyKey;
  };
  const std::array<Case, 14> cases{{{2, false},
                                    {3, false},
                                    {5, true},
                                    {15, true},
                                    {100, false},
                                    {101, true},
                                    {103, false},
                                    {150, false},
                                    {152, false},
                                    {154, false},
                                    {156, false},
                                    {157, false},
                                    {158, false},
                                    {162, false}}};
  std::set<std::string> shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A fresh machine per case resets screen, keys and tones, so the toolkit and file access are
    // set up again on it.
    sim = &platform::sim::SimMachine::Install();
    tui::InitToolkit();
    InitFileAccess();
    sim->Pause(1000);  // after the cue: keys typed during it are flushed
    // A retry question ignores everything but r and a; any key ends the others.
    sim->TypeText(c.anyKey ? "x" : "xA");
    EXPECT_EQ(ExpectHalt(c.error), 0);
    // No key may be left over: any-key dialogs take the x, and retry dialogs skip it and take A as
    // abort.
    EXPECT_EQ(sim->KeysPending(), 0u);
    // The halt leaves the dialog on rows 1 to 3.
    const std::string line = sim->RowBytes(2, 20, 68);
    EXPECT_EQ(sim->RowBytes(1, 20, 68), "\xD5" + std::string(47, '\xCD') + "\xB8");
    EXPECT_EQ(line.front(), '\xB3');
    EXPECT_EQ(line.back(), '\xB3');
    EXPECT_EQ(sim->RowBytes(3, 20, 68), "\xD4" + std::string(47, '\xCD') + "\xBE");
    for (int row = 1; row <= 3; ++row) {
      EXPECT_EQ(sim->AttrAt(20, row), kFrameAttr);
      EXPECT_EQ(sim->AttrAt(68, row), kFrameAttr);
    }
    // The line offers the answer the dialog takes, and names this error alone.
    const bool offersRetry = line.find("(R)etry - (A)bort") != std::string::npos;
    const bool offersExit = line.find("Press any key to exit") != std::string::npos;
    EXPECT_NE(offersRetry, offersExit) << line;
    EXPECT_EQ(offersExit, c.anyKey) << line;
    // Only the generic line contains the word Error, so finding it means the error fell through to
    // the generic case.
    EXPECT_EQ(line.find("Error"), std::string::npos) << "the generic line: " << line;
    // Each error's line must differ from every other case's.
    EXPECT_TRUE(shown.insert(line).second) << "shared with another error: " << line;
  }
  EXPECT_TRUE(shown.contains(Framed("  Disk is full.    Press any key to exit.")));
}

TEST_F(FileAccessTest, AnyOtherErrorGetsTheGenericLineInItsOwnColours) {
  EXPECT_EQ(tui::GenericErrorLine(6), "\xB3  Disk Error. (R)etry - (A)bort      Error   6 \xB3");
  // The generic line keeps its 49-byte width even with a four-digit error number.
  EXPECT_EQ(tui::GenericErrorLine(1234).size(), 49u);
  sim->Pause(100);
  sim->TypeText("a");
  EXPECT_EQ(ExpectHalt(6), 0);
  EXPECT_EQ(sim->RowBytes(2, 20, 68), tui::GenericErrorLine(6));
  // The middle row uses the generic attribute, while rows 1 and 3 keep the frame attribute.
  EXPECT_EQ(sim->AttrAt(20, 2), kGenericAttr);
  EXPECT_EQ(sim->AttrAt(66, 2), kGenericAttr);
  EXPECT_EQ(sim->AttrAt(20, 1), kFrameAttr);
  EXPECT_EQ(sim->AttrAt(20, 3), kFrameAttr);
}

TEST_F(FileAccessTest, TooManyFilesWritesThreeLinesOverTheBordersAndEndsOnAnyKey) {
  sim->Pause(1000);
  // An arrow key, which a retry question ignores, answers this any-key dialog.
  sim->PressExtended(kDown);
  EXPECT_EQ(ExpectHalt(4), 0);
  const std::array<std::string, 3> lines{
      "  Too many files open.  Refer to your DOS Manual. ",
      "  Add lines FILES=15  and  BUFFERS=20 to  your    ",
      "  CONFIG.SYS file.         Press any key to exit. ",
  };
  for (int row = 1; row <= 3; ++row) {
    // Each line spans columns 20 to 69, 50 bytes, one column past the right border of the normal
    // dialog.
    EXPECT_EQ(sim->RowBytes(row, 20, 69), lines[static_cast<size_t>(row - 1)]);
    EXPECT_EQ(sim->AttrAt(69, row), kFrameAttr);
  }
}

TEST_F(FileAccessTest, PressAnyKeyErrorsIgnoreKeysTypedAhead) {
  sim->TypeText("q");  // typed before the error: flushed
  sim->Pause(1000);
  sim->TypeText("w");
  EXPECT_EQ(ExpectHalt(101), 0);
  // The clock past 1000 ms shows the dialog waited for w instead of taking the q typed before the
  // error.
  EXPECT_GE(sim->NowMs(), 1000u);
}

TEST_F(FileAccessTest, TheErrorCueSoundsEvenWithSoundsOff) {
  tui::toolkit.SoundOn = 0;
  sim->Pause(100);
  // r answers the retry question, and the second attempt of FailingCall then succeeds.
  sim->TypeText("r");
  FailingCall(100);
  // The cue is two tones, and SoundOn is left as it was.
  ASSERT_EQ(sim->Tones().size(), 2u);
  EXPECT_EQ(sim->Tones()[0].hz, 78);
  EXPECT_EQ(sim->Tones()[0].ms, 500u);
  EXPECT_EQ(sim->Tones()[1].hz, 73);
  EXPECT_EQ(sim->Tones()[1].ms, 200u);
  EXPECT_EQ(tui::toolkit.SoundOn, 0);
}

TEST_F(FileAccessTest, RetryRepeatsTheCallAndPutsRows22To24Back) {
  std::string name = Path("movie.cfg");
  RecordFile file;
  CreateRecordFile(file, name, 162);
  ASSERT_TRUE(io.IoOk);
  FillScreen();
  const auto before = platform::video().buffer;

  // The next two reads fail with error 100, so two dialogs appear before the read succeeds.
  sim->InjectError(DosCall::kRead, 100, 2);
  sim->Pause(100);
  sim->PressKey(27);  // Esc, Enter and the arrows do not answer
  sim->PressKey(13);
  sim->PressExtended(kUp);
  // Upper-case R answers the first dialog with a retry.
  sim->TypeText("R");
  sim->Pause(100);
  sim->TypeText("r");
  std::array<uint8_t, 162> record{};
  ReadRecord(file, 0, record.data());

  EXPECT_EQ(io.Status, CallStatus::kGood);
  EXPECT_TRUE(io.IoOk);
  EXPECT_EQ(io.LastError, 0);
  // A freshly created record file's header starts with -1, so the retried read returned the file's
  // data.
  EXPECT_EQ(WordAt(Bytes(record.begin(), record.end()), 0), -1);
  // Every retry put the dialog's rows back exactly.
  EXPECT_EQ(platform::video().buffer, before);
  EXPECT_EQ(sim->Tones().size(), 4u);  // the cue once per dialog
  EXPECT_EQ(sim->KeysPending(), 0u);
}

TEST_F(FileAccessTest, GivingUpHaltsWithTheNoticeLeftReadable) {
  FillScreen();
  // The cursor is hidden first, to show that the halt turns it back on.
  tui::CursorHide();
  sim->Pause(100);
  sim->TypeText("a");
  EXPECT_EQ(ExpectHalt(152), 0);

  EXPECT_EQ(sim->RowBytes(2, 20, 68), Framed("  Drive not ready.    (R)etry - (A)bort"));
  // The screen has moved up, so the content of the last row now sits at row 4, above the notice.
  EXPECT_EQ(sim->RowBytes(4), std::string(80, 'A' + 24));  // what row 25 held
  EXPECT_EQ(sim->RowBytes(5, 1, 45), "Program execution halted due to a disk error.");
  EXPECT_EQ(sim->RowBytes(6, 1, 47), "Correct problem or Verify Files within program.");
  // Every row below the notice is cleared to spaces with attribute 0x0F.
  for (int row = 7; row <= 25; ++row) {
    EXPECT_EQ(sim->RowBytes(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(sim->AttrAt(1, row), 0x0F) << "row " << row;
  }
  EXPECT_EQ(sim->AttrAt(1, 5), 0x0F);
  EXPECT_EQ(tui::toolkit.CursorShown, 'y');
  EXPECT_FALSE(platform::video().CursorHidden());
  // The halt asks the machine to keep the screen, so the notice stays readable after exit.
  EXPECT_TRUE(sim->KeepScreenRequested());
}

// After the halt one line on standard error says what failed, where and why.
TEST_F(FileAccessTest, TheHaltNamesTheFileTheOperationAndTheReason) {
  const std::string folder = dir.string();
  // Opening a directory as a record file fails with the file system's own reason.
  fs::create_directory(dir / "movie.cfg");  // a folder where the file should be
  // A 162-byte header and 100 bytes more: record 1 would need bytes 162 to 323, past the 262-byte
  // end.
  WriteFile("short.cfg", Bytes(162 + 100, 0));
  struct Case {
    const char* name;
    std::function<void()> failing;
    std::string report;
  } cases[] = {
      {"the file system's reason",
       [&] {
         RecordFile file;
         OpenRecordFile(file, Path("movie.cfg"), 162);
       },
       "movie.cfg: cannot open in " + folder + ": Is a directory"},
      {"the record layer's own reason",
       [&] {
         RecordFile file;
         OpenRecordFile(file, Path("short.cfg"), 162);
         std::array<uint8_t, 162> record{};
         ReadRecord(file, 1, record.data());
       },
       "short.cfg: cannot read in " + folder + ": record 1 lies beyond the file's end"},
      {"no reason known", [] { FailingCall(152); }, "disk error 152"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim = &platform::sim::SimMachine::Install();
    tui::InitToolkit();
    InitFileAccess();
    sim->Pause(1000);  // after the cue, which flushes the keys typed during it
    sim->TypeText("a");
    try {
      c.failing();
      ADD_FAILURE() << "the program did not end";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code, 0);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    // Exactly one report line per halt, naming the file, the operation and the folder when they
    // are known.
    EXPECT_EQ(sim->ExitReports(), std::vector<std::string>{c.report});
    EXPECT_EQ(sim->RowBytes(5, 1, 45), "Program execution halted due to a disk error.");
  }
  // A failure that ends quietly leaves nothing to report.
  sim = &platform::sim::SimMachine::Install();
  InitFileAccess();
  QuietErrors();
  cases[0].failing();
  // Opening a directory maps to DOS error 5.
  EXPECT_EQ(io.LastError, 5);
  EXPECT_TRUE(sim->ExitReports().empty());
}

TEST_F(FileAccessTest, LinuxFileErrorsArriveAsDosNumbers) {
  QuietErrors();
  RecordFile file;
  OpenRecordFile(file, Path("none.cfg"), 162);
  // A missing file arrives as 2, and a path running through a plain file as if it were a folder
  // arrives as 3.
  EXPECT_EQ(io.LastError, 2);

  WriteFile("plain", {1, 2, 3});
  OpenRecordFile(file, Path("plain/child.cfg"), 162);
  EXPECT_EQ(io.LastError, 3);

  // A record file is found by its program, never named by a user: a device
  // under its name is refused as access denied.
  CreateRecordFile(file, "/dev/full", 162);
  EXPECT_EQ(io.LastError, 5);

  // The header cannot be written: the file may not grow (as on a full disk).
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  // SIGXFSZ would end the process when the limit is crossed; while it is ignored, the write
  // returns an error instead.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = was;
  // 100 bytes is less than the 162-byte header record, so its write cannot complete.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  recordFiles.ResultOk = false;
  CreateRecordFile(file, Path("full.cfg"), 162);
  // Limit and handler are restored before any check, so later tests write without the limit.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, old_handler);
  // A refused growth reports 101, the same number as a full disk.
  EXPECT_EQ(io.LastError, 101);
  // CreateRecordFile sets ResultOk even though the header write failed, which is why it was
  // cleared beforehand.
  EXPECT_TRUE(recordFiles.ResultOk);
  // The handle is still open afterwards and is closed here directly.
  platform::dos().Close(file.file);
}

}  // namespace
}  // namespace storage::testing
