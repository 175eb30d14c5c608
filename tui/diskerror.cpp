/*
 * Shows a framed disk-error dialog on rows 22 to 24 for a DOS error number and waits for retry or
 * abort. RunDiskErrorDialog looks the number up in kNamedErrors, saves the three rows, draws the
 * frame and text, then reads keys through the key reader. A retry restores the rows; any other
 * outcome goes to HaltOnDiskError, which clears the screen, leaves a notice and exits with a
 * report that HaltReport builds from storage::io.Failure.
 */
#include "tui/diskerror.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "platform/machine.h"
#include "platform/path_names.h"
#include "storage/fileaccess.h"
#include "tui/keyreader.h"
#include "tui/screensave.h"
#include "tui/toolkit.h"

namespace tui {
namespace {

// Set before the rows are saved and cleared only after a retry, so the halt path leaves it set.
bool g_dialog_open = false;

constexpr int kLeft = 20;
constexpr int kInnerWidth = 47;
constexpr int kErrorCue = 5;
constexpr int kHaltDeletedLines = 21;
constexpr char kVertical = '\xB3';

// Black on light grey for every display kind.
constexpr Colours kFrameColours{0, 7, 0, 7, 0, 7};
// The generic line stands out in light grey on black.
constexpr Colours kGenericColours{7, 0, 7, 0, 7, 0};

struct NamedError {
  int16_t number;
  std::string_view text;
  bool press_any_key;  // no retry: any key ends the program
};

// FindNamed searches this table in order. Numbers missing from it fall back to GenericErrorLine,
// except kTooManyFiles, which has its own three lines.
constexpr std::array<NamedError, 14> kNamedErrors{{
    {2, "  File not found.    (R)etry - (A)bort", false},
    {3, "  Invalid path.    (R)etry - (A)bort", false},
    {5, "  File access denied   Press any key to exit", true},
    {15, "  Invalid drive number   Press any key to exit", true},
    {100, "  Disk read error      (R)etry - (A)bort", false},
    {101, "  Disk is full.    Press any key to exit.", true},
    {103, "  File not open          (R)etry - (A)bort", false},
    {150, "  Disk is write protected.  (R)etry - (A)bort", false},
    {152, "  Drive not ready.    (R)etry - (A)bort", false},
    {154, "  CRC error in data.    (R)etry - (A)bort", false},
    {156, "  Disk seek error.    (R)etry - (A)bort", false},
    {157, "  Unknown media type.    (R)etry - (A)bort", false},
    {158, "  Sector not found.    (R)etry - (A)bort", false},
    {162, "  Disk hardware failure.    (R)etry - (A)bort", false},
}};

// Too many open files needs three lines; they cover the borders.
constexpr int16_t kTooManyFiles = 4;
constexpr std::array<std::string_view, 3> kTooManyFilesLines{
    "  Too many files open.  Refer to your DOS Manual.",
    "  Add lines FILES=15  and  BUFFERS=20 to  your",
    "  CONFIG.SYS file.         Press any key to exit.",
};
// This is three more than kInnerWidth, so each line runs one cell past the 49-cell frame and
// overwrites the top and bottom rules on rows 22 and 24.
constexpr size_t kTooManyFilesWidth = 50;

const NamedError* FindNamed(int16_t error) {
  for (const auto& named : kNamedErrors) {
    if (named.number == error) return &named;
  }
  return nullptr;
}

// Cuts or blank-pads to exactly width, so "abc" at 5 gives "abc  ".
std::string Padded(std::string_view text, size_t width) {
  std::string line(text.substr(0, width));
  line.resize(width, ' ');
  return line;
}

void SaveDialogRows() {
  SaveRow22();
  SaveRow23();
  SaveRow24();
}

void RestoreDialogRows() {
  RestoreRow22();
  RestoreRow23();
  RestoreRow24();
}

void DrawDialog(int16_t error, const NamedError* named) {
  const std::string rule(kInnerWidth, '\xCD');
  WriteAt(kLeft, 22, kFrameColours, "\xD5" + rule + "\xB8");
  WriteAt(kLeft, 24, kFrameColours, "\xD4" + rule + "\xBE");
  if (error == kTooManyFiles) {
    for (int i = 0; i < 3; ++i) {
      WriteAt(kLeft, 22 + i, kFrameColours, Padded(kTooManyFilesLines[i], kTooManyFilesWidth));
    }
  } else if (named != nullptr) {
    // One border cell on each side of 47 text cells gives the same 49 cells as the rules above and
    // below.
    WriteAt(kLeft, 23, kFrameColours, kVertical + Padded(named->text, kInnerWidth) + kVertical);
  } else {
    WriteAt(kLeft, 23, kGenericColours, GenericErrorLine(error));
  }
}

// True for a retry; false when the user gives up.
bool AwaitAnswer(bool press_any_key) {
  KeyCode code = KeyNone;
  if (press_any_key) {
    // Drops keys typed ahead, so only a key pressed after the dialog appears ends the program.
    FlushKeys();
    ReadKeyCode(code);
    return false;
  }
  // ReadKeyCode changes LastKeyChar only for character keys, so clearing it stops an R or A read
  // earlier from answering when an arrow or function key is pressed.
  keys.LastKeyChar = ' ';
  for (;;) {
    ReadKeyCode(code);
    switch (keys.LastKeyChar) {
      case 'r':
      case 'R':
        return true;
      case 'a':
      case 'A':
        return false;
      default:
        break;
    }
  }
}

}  // namespace

std::string GenericErrorLine(int16_t error) {
  char number[8];
  // Right-aligns the number in four cells, so 7 becomes "   7" and the line is 49 cells long; a
  // number that needs more cells makes the line longer.
  std::snprintf(number, sizeof number, "%4d", error);
  return std::string(1, kVertical) + "  Disk Error. (R)etry - (A)bort      Error" + number + " " +
         kVertical;
}

void RunDiskErrorDialog(int16_t error) {
  const NamedError* named = FindNamed(error);
  g_dialog_open = true;
  SaveDialogRows();
  SoundCue(kErrorCue);
  DrawDialog(error, named);
  // kTooManyFiles is not in kNamedErrors, so it needs its own test to become a press-any-key
  // error.
  const bool press_any_key = error == kTooManyFiles || (named != nullptr && named->press_any_key);
  if (!AwaitAnswer(press_any_key)) HaltOnDiskError(error);
  RestoreDialogRows();
  g_dialog_open = false;
}

bool DiskErrorDialogOpen() {
  return g_dialog_open;
}

std::string HaltReport(int16_t error) {
  const platform::DosFailure& f = storage::io.Failure;
  // With no failure recorded the report is only the number, for example "disk error 152".
  if (!f.Known()) return "disk error " + std::to_string(error);
  const std::string dir =
      platform::HasFolder(f.path) ? platform::FolderOf(f.path) : "the current folder";
  return platform::BaseName(f.path) + ": cannot " + f.operation + " in " + dir + ": " + f.reason;
}

void HaltOnDiskError(int16_t error) {
  auto& console = platform::console();
  console.GotoXY(1, 1);
  console.SetAttr(MakeAttr(15, 0));
  for (int i = 0; i < kHaltDeletedLines; ++i) console.DelLine();
  console.GotoXY(1, 5);
  console.WriteLn("Program execution halted due to a disk error.");
  console.WriteLn("Correct problem or Verify Files within program.");
  console.WriteLn();
  CursorShow();
  platform::session().KeepScreenOnExit();
  platform::session().ReportOnExit(HaltReport(error));
  platform::ExitProgram(0);
}

}  // namespace tui
