#include "setup/command_line.h"

#include "platform/command_line.h"

namespace config {

bool ParseSetupCommandLine(const std::vector<std::string>& args, SetupCommandLine* out,
                           std::string* error) {
  *out = SetupCommandLine{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dir") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = "--dir needs a folder";
        return false;
      }
      out->dir = args[++i];
    } else if (a.rfind("--dir=", 0) == 0) {
      if (a.size() == 6) {
        *error = "--dir needs a folder";
        return false;
      }
      out->dir = a.substr(6);
    } else if (platform::command_line::IsLongOption(a)) {
      *error = "unknown option: " + a;
      return false;
    } else {
      // Everything else is the DOS command line, of which only the first
      // parameter counts.
      out->displayArgs.push_back(a);
    }
  }
  return true;
}

std::string SetupHelpText(std::string_view name) {
  const std::string n(name);
  return "Usage: " + n + " [--dir DIR] [/COLOR | /BW]\n" + "       " + n + " --help | --version\n" +
         R"(
The printer configuration of a Flickbinder catalogue, full screen in the
terminal (at least 80 x 25; enlarge it first). It keeps the printers in
movie.cfg and, when it ends, exports the default printer to fbprint.cfg.

Options:
  --dir DIR   the catalogue folder (see below).
  /COLOR      colours, also on a terminal without them.
  /BW         black and white, also on a colour terminal.
  --help      show this text.
  --version   show the version.

Keys: the arrows, Tab or the mouse choose a menu item (moving the mouse acts
as the arrow keys, the left button as Enter, the right button as Esc); Enter
runs it; Esc or Exit Config ends the program. Shift-F1 opens your shell; type
'exit' to come back. In the printer editor F2 switches the port or a code's
notation (Numeric, Hex, Ascii); a code field is left with Up, Down, Tab or
Enter, and Esc types the ESC character in an Ascii code.

Catalogue folder: the folder given by --dir, else $FLICKBINDER_DIR, else the
program's own folder when it holds movie.cfg, else the current folder. A new
folder asks whether to create movie.cfg. setup never writes into the folder it
is installed in.

Files (in the catalogue folder):
  movie.cfg     the printer definitions and the catalogue's settings
  fbprint.cfg   the default printer's export, written at the end
  temp.fil      the printer list's index while it is shown

Environment:
  FLICKBINDER_DIR   the catalogue folder when --dir is not given
  COMSPEC, SHELL    the shell that Shift-F1 opens (COMSPEC first)
  TERM              the terminal's kind

Exit status: 0 done (also after the disk-error dialog's Cancel), 1 no terminal
or no usable catalogue folder, 2 a command line it does not understand.
)";
}

}  // namespace config
