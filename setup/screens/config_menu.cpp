/*
 * Runs the configuration program's main menu. RunConfigMenu opens the configuration run, draws the
 * set-up screen and repeats MenuPass until the key is Esc or the run is abandoned. Each MenuPass
 * reads one key and either moves the highlight over the four items or hands the key to the chosen
 * item's action. The global menu state is shared with those actions through its Key, which they
 * may set back. After the loop the run is ended, a non-empty kept export line is reported for
 * exit, and the temporary index is removed.
 */
#include "setup/screens/config_menu.h"

#include <array>
#include <cctype>

#include "platform/machine.h"
#include "setup/screens/config_run.h"
#include "setup/screens/printer_editor.h"
#include "setup/screens/printer_picker.h"
#include "tui/toolkit.h"

namespace setup::screens {

using namespace catalogue;

// CurrentItem is 1-based: item n is drawn on row 6 + n and named by kMenuItems[n - 1].
MenuState menu;

namespace {

constexpr char kHalfBar = static_cast<char>(0xDF);

constexpr std::array<const char*, 4> kMenuItems = {" Select Printer    ", " Add New Printer   ",
                                                   " Edit Printer Codes", " Exit Config       "};

// Colour pairs: colour display, second scheme (never used by setup), monochrome.
constexpr tui::Colours kTitle{11, 4, 11, 4, 0, 7};
constexpr tui::Colours kBar{1, 4, 1, 4, 15, 7};
constexpr tui::Colours kHelp{7, 4, 7, 4, 0, 7};
constexpr tui::Colours kPrinterName{15, 4, 15, 4, 0, 7};
constexpr tui::Colours kItem{14, 4, 14, 4, 0, 7};
constexpr tui::Colours kCurrentItem{14, 1, 14, 1, 15, 0};

void DrawMenu() {
  tui::WriteAt(5, 5, kTitle, "Printer Information");
  tui::WriteAt(4, 6, kBar, std::string(21, kHalfBar));
  for (int i = 0; i < 4; ++i) tui::WriteAt(5, 7 + i, kItem, kMenuItems[i]);
  // All four items were just drawn plainly, so only the current one is redrawn highlighted; item 1
  // lands on row 7.
  tui::WriteAt(5, 6 + menu.CurrentItem, kCurrentItem, kMenuItems[menu.CurrentItem - 1]);
}

void RunMenuAction() {
  switch (menu.CurrentItem) {
    case 1:
      SelectPrinterAction(menu.Key);
      break;
    case 2:
      AddPrinterAction(menu.Key);
      break;
    case 3:
      EditPrinterAction(menu.Key);
      break;
    default:
      // Exit Config sets Esc, which ends the loop in RunConfigMenu.
      menu.Key = tui::KeyEsc;
      break;
  }
}

void MenuPass() {
  DrawMenu();
  // Pending keys are discarded, so only a key pressed after the menu is drawn is read.
  tui::FlushKeys();
  tui::ReadKeyCode(menu.Key);
  if (menu.Key == tui::KeyTab) menu.Key = tui::KeyDown;
  if (menu.Key == tui::KeyUp || menu.Key == tui::KeyDown) {
    tui::SoundCue(1);
    // Wraps both ways: Down on item 4 gives 5, then 1; Up on item 1 gives 0, then 4.
    menu.CurrentItem += menu.Key == tui::KeyUp ? -1 : 1;
    if (menu.CurrentItem > 4) menu.CurrentItem = 1;
    if (menu.CurrentItem < 1) menu.CurrentItem = 4;
  } else if (menu.Key == tui::KeyEnter) {
    RunMenuAction();
  }
}

}  // namespace

void ChooseDisplayKind(const std::vector<std::string>& args) {
  // The adapter gives the default. Only the first parameter is looked at, case-insensitively:
  // "/bw" selects 3, "/color" selects 1, and anything else keeps the default.
  tui::toolkit.DisplayKind = tui::toolkit.ColourAdapter ? 1 : 3;
  if (args.empty()) return;
  std::string first = args.front();
  for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (first == "/COLOR") tui::toolkit.DisplayKind = 1;
  if (first == "/BW") tui::toolkit.DisplayKind = 3;
}

void DrawSetupScreen() {
  auto& con = platform::console();
  con.SetAttr(tui::MakeAttr(15, 0));
  con.ClrScr();
  if (tui::toolkit.DisplayKind == 3) {
    tui::DrawPanel(1, 1, 46, 15, 7, 0, 15, 0);
  } else {
    tui::DrawPanel(1, 1, 46, 15, 4, 0, 12, 0);
  }
  tui::WriteAt(10, 3, kTitle, " P r i n t e r   S e t u p");
  tui::WriteAt(8, 4, kBar, std::string(31, kHalfBar));
  tui::WriteAt(4, 12, kHelp, "Use <  > arrow keys to choose option.");
  tui::WriteArrowAt(9, 12, 7, 4, 0, 7, 1);
  tui::WriteArrowAt(10, 12, 7, 4, 0, 7, 2);
  tui::WriteAt(3, 13, kHelp, "Press <Enter> to execute selected option.");
  tui::WriteAt(9, 15, kTitle, "V O R K A  S O F T W A R E");
  tui::WriteAt(25, 7, kPrinterName, DefaultPrinterNameForScreen());
  DrawMenu();
}

void RunConfigMenu() {
  // The opening loads the header that the screen's printer name comes from, so it must run before
  // DrawSetupScreen. If the user declined to create the file, RunAbandoned is already true and the
  // loop below never runs.
  OpenConfigRun();
  DrawSetupScreen();
  menu.Key = tui::KeyNone;
  menu.CurrentItem = 1;
  while (menu.Key != tui::KeyEsc && !RunAbandoned()) MenuPass();
  EndConfigRun();
  if (const std::string kept = ExportKeptAfterDecline(); !kept.empty()) {
    platform::session().ReportOnExit(kept);
  }
  auto& con = platform::console();
  con.GotoXY(1, 25);
  con.WriteLn();
  tui::CursorShow();
  DeleteTemporaryIndex();
}

}  // namespace setup::screens
