#include "tui/dosshell.h"

#include <cctype>
#include <string>

#include "platform/machine.h"
#include "tui/toolkit.h"

namespace tui {

void RunShell(std::string_view name) {
  auto& dos = platform::dos();
  auto& con = platform::console();
  auto& video = platform::video();

  std::string directory;
  const bool have_directory = dos.GetCurrentDir(&directory) == platform::dos_error::kOk;

  const auto saved_screen = video.buffer;
  const char saved_cursor = CursorIsShown() ? 'y' : 'n';

  CursorShow();
  con.SetAttr(0x07);
  con.ClrScr();
  con.SetAttr(0x0B);
  con.WriteLn();

  // The last environment string that names COMSPEC anywhere in it wins.
  std::string kept;
  bool found = false;
  for (const std::string& entry : dos.Environment()) {
    std::string upper = entry;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("COMSPEC") != std::string::npos) {
      kept = entry;
      found = true;
    }
  }
  const std::string command = found && kept.size() > 8 ? kept.substr(8) : std::string();

  con.WriteLn("Type \"EXIT\" to return to  Flickbinder   . . .  Shell = " + command);
  const std::string child = name == ".dos" ? command : std::string(name);
  // A shell that cannot be taught the word in capitals.
  if (!dos.ChildEndsOnCapitalExit(child)) con.WriteLn("(type exit or Ctrl-D)");

  platform::session().ReleaseForChild();
  dos.RunChild(child);
  platform::session().ReclaimAfterChild();

  if (have_directory) dos.ChangeDir(directory);

  // The emulated machine has only the adapter the display has: a monochrome
  // one stays in its own text mode.
  con.SetMode(video.mode == platform::kModeMonoText ? platform::kModeMonoText
                                                    : platform::kModeColourText);
  video.buffer = saved_screen;
  if (saved_cursor == 'n') {
    CursorHide();
  } else {
    CursorShow();
  }
}

}  // namespace tui
