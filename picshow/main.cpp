// picshow PICTURE LETTER: started by the catalogue program with a picture file
// and the letter of a display type.

#include <string>
#include <vector>

#include "picshow/picshow.h"
#include "picshow/png_mode.h"
#include "platform/machine.h"
#include "platform/picture/graphics_output.h"
#include "platform/picture/kit.h"
#include "platform/terminal/terminal_backend.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Writing a PNG needs no terminal and shows nothing.
  if (picshow::WantsPng(args)) return picshow::RunPngMode(args, stderr);
  if (!platform::terminal::InstallTerminalBackend()) return 1;
  platform::picture::SetGraphicsOutput(platform::picture::MakeAutoOutput());
  const int code = picshow::RunPicshow(args);
  // The window or terminal graphics go before the terminal is given back.
  platform::picture::SetGraphicsOutput(nullptr);
  platform::ExitProgram(code);
}
