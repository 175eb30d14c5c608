// picshow PICTURE LETTER: started by the catalogue program with a picture file
// and the letter of a display type.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "picshow/make_pcx_mode.h"
#include "picshow/picshow.h"
#include "picshow/png_mode.h"
#include "picshow/thumbnail_mode.h"
#include "picture/display_types.h"
#include "picture/kit.h"
#include "platform/command_line.h"
#include "platform/display/graphics_output.h"
#include "platform/display/sdl_window.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_graphics.h"

namespace {

namespace cli = platform::command_line;
namespace kit = picture;

// Builds the help from fixed text and the display-type table, with the program name spliced into
// each usage line and example.
std::string HelpText(const std::string& name) {
  std::string text = "Usage: " + name + " PICTURE LETTER\n       " + name +
                     " --png OUT.png PICTURE LETTER\n       " + name +
                     " --make-pcx OUT.pcx INPUT LETTER [--dither | --no-dither]\n       " + name +
                     " --thumbnail SIZE PICTURE OUT.png\n       " + name +
                     " -h | --help | --version\n" + R"(
Shows the PCX picture PICTURE on the emulated PC display type that LETTER
names, waits for a key and returns to the text screen. In a desktop session
the picture opens in a window (keys typed into it count; closing it answers
like Esc), which needs no terminal; otherwise it is drawn in the terminal,
as sixels or a kitty image when the terminal answers that it shows them.

Letters (upper case):
  A  the smallest type that holds the picture (a picture larger than every
     type needs an explicit letter)
)";
  // Each display type's letter is 'B' plus its number, so type 0 is B. Types with no palette are
  // listed but marked as never shown.
  for (const kit::DisplayType& type : kit::DisplayTypes()) {
    text += "  ";
    text += static_cast<char>('B' + type.number);
    text += "  ";
    text += type.name;
    if (type.palette == kit::PaletteHardware::kNone) text += "  (no palette: never shown)";
    text += '\n';
  }
  text += R"(
Any other number of arguments prints "Enter MOVIE to begin Flickbinder"; a
picture that cannot be shown prints "Error displaying picture" and waits for
a key; the reason follows on standard error (in a window started without a
terminal, under the message).

Options:
  --png OUT.png   write the emulated screen with the picture to OUT.png and
                  end: nothing shown, no key awaited, no terminal needed. A
                  picture that cannot be shown is one line on standard error
                  with its reason, exit status 1, and no file.
                  Example: )" +
          name + R"( --png movie.png movie.pcx A
  --thumbnail SIZE PICTURE OUT.png
                  write a thumbnail for a file manager: the picture as
                  letter A shows it, in the PC monitor's shape, its larger
                  side SIZE pixels (1 to 4096); no terminal or window needed,
                  no other file written. A picture that cannot be read is one
                  line on standard error, exit status 1, and no file.
                  Example: )" +
          name + R"( --thumbnail 256 movie.pcx thumb.png
  --make-pcx OUT.pcx INPUT LETTER
                  make a PCX picture that display type LETTER (B to W, not
                  A, F, H, K or Q) shows as intended, from a PNG, JPEG or
                  PCX picture: fitted into the screen with its shape on the
                  4:3 monitor kept, in colours the type's palette shows. An
                  input that cannot be read is one line on standard error,
                  exit status 1, and no file.
                  Example: )" +
          name + R"( --make-pcx poster.pcx poster.jpg N
  --dither, --no-dither
                  with --make-pcx: error diffusion on or off (default: on
                  for types of 16 colours or fewer, off for 256)

Environment:
  FB_PICTURE_OUTPUT   where the picture goes: window, terminal, sixels, kitty,
                      symbols or none (default: a window when a display server
                      answers, else the terminal)
  FB_PICTURE_CAPTURE  FILE.png: also write the emulated screen to this file
  COLORTERM           truecolor or 24bit: character cells in 24-bit colour
                      (also when the terminal or its terminfo says RGB or Tc)
  DISPLAY, WAYLAND_DISPLAY   the display server for the window

Exit status: 0, also for the usage line and a picture that cannot be shown;
1 with neither a terminal nor a window, or with --png, --thumbnail or
--make-pcx a picture that cannot be read or shown or a file that cannot be
written; 2 an option it does not know, or a bad command line for one of them.
)";
  return text;
}

// True only when FB_PICTURE_OUTPUT is set to exactly none; an unset variable or any other value
// gives false.
bool OutputIsNone() {
  const char* wanted = std::getenv("FB_PICTURE_OUTPUT");
  return wanted != nullptr && std::string_view(wanted) == "none";
}

}  // namespace

// Help and version are answered first. Then --png, --make-pcx and --thumbnail are checked in that
// order, each taking the whole argument list, before the ordinary operands are parsed.
int main(int argc, char** argv) {
  const cli::Invocation invocation = cli::ReadInvocation(argc, argv, "picshow");
  if (const auto answered = cli::AnswerHelpOrVersion(invocation, HelpText)) return *answered;
  const std::string& name = invocation.name;
  const std::vector<std::string>& args = invocation.args;
  // Writing a PNG or a thumbnail needs no terminal and shows nothing: the
  // headless backend.
  if (picshow::WantsPng(args)) {
    // The PNG and thumbnail modes run on the headless backend, installed before they start; the
    // make-pcx mode gets no backend at all.
    platform::headless::InstallHeadlessBackend(platform::host::Host());
    return picshow::RunPngMode(args, name, stderr);
  }
  // Making a PCX reads and writes files only: nothing else of the machine.
  if (picshow::WantsMakePcx(args)) return picshow::RunMakePcxMode(args, name, stderr);
  if (picshow::WantsThumbnail(args)) {
    platform::headless::InstallHeadlessBackend(platform::host::Host());
    return picshow::RunThumbnailMode(args, name, stderr);
  }
  std::vector<std::string> operands;
  bool options_end = false;
  // Before --, an argument that IsLongOption accepts ends the run with a usage error. After --,
  // every argument is an operand, so a picture name that starts with dashes can be given.
  for (const std::string& a : args) {
    if (!options_end && a == "--") {
      options_end = true;
    } else if (!options_end && cli::IsLongOption(a)) {
      return cli::UsageError(name, "unknown option: " + a);
    } else {
      operands.push_back(a);
    }
  }
  // Any count other than two, including none, prints the usage line and exits with 0.
  if (operands.size() != 2) {
    // The usage line needs no screen: it is the same with or without a terminal.
    std::puts(picshow::kUsageLine);
    return 0;
  }

  // Windows opened later are named after the picture operand.
  platform::display::NameWindowsAfter(operands[0]);
  // Chosen before the terminal is taken, so that what it says stays readable.
  auto output = platform::display::MakeAutoOutput();
  // Without a terminal a window can be the screen and the keyboard.
  std::string no_terminal;
  const bool have_terminal = platform::terminal::OpenTerminal(&no_terminal);
  // The terminal backend is installed whether or not the terminal opened; the branches below then
  // choose where the picture goes.
  platform::terminal::InstallTerminalBackend(platform::host::Host());
  picshow::ReasonGoes reason;
  // With a terminal, the automatic output is kept and reason.after_end is set. Without one,
  // FB_PICTURE_OUTPUT=none keeps that output with neither reason flag set. Otherwise a window is
  // tried, with reason.on_screen set.
  if (have_terminal) {
    kit::SetGraphicsOutput(std::move(output));
    reason.after_end = true;
  } else if (OutputIsNone()) {
    kit::SetGraphicsOutput(std::move(output));
  } else if (auto window = platform::display::MakeWindowScreen()) {
    // Started from a desktop without a terminal: the window is the screen
    // and the keyboard, and says why a picture cannot be shown.
    kit::SetGraphicsOutput(std::move(window));
    reason.on_screen = true;
  } else {
    // With neither a terminal nor a window, the program ends with exit status 1 before anything is
    // shown.
    cli::PrintNamedLine(stderr, name, "no terminal, and no display server to open a window on");
    return 1;
  }
  // The two operands go on as the picture file and the letter.
  const int code = picshow::RunPicshow(operands, reason);
  // The window or terminal graphics go before the terminal is given back.
  kit::SetGraphicsOutput(nullptr);
  // When no terminal is active and the picture was not shown, the reason also goes to standard
  // error, prefixed with the program name, after the graphics output has been released.
  if (!platform::terminal::TerminalActive() && !picshow::picshowState.Shown) {
    cli::PrintNamedLine(
        stderr, name,
        "Error displaying picture: " + picshow::WhyNotShown(operands[0], operands[1]));
  }
  // Ends through ExitProgram with the code from RunPicshow rather than returning from main.
  platform::ExitProgram(code);
}
