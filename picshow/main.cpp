// picshow PICTURE LETTER: started by the catalogue program with a picture file
// and the letter of a display type.

#include <string>
#include <utility>
#include <vector>

#include "picshow/picshow.h"
#include "platform/machine.h"
#include "platform/picture/graphics_output.h"
#include "platform/picture/kit.h"
#include "platform/terminal/terminal_backend.h"

int main(int argc, char** argv) {
  // Chosen before the terminal is taken, so that what it says stays readable.
  auto output = platform::picture::MakeAutoOutput();
  if (!platform::terminal::InstallTerminalBackend()) return 1;
  platform::picture::SetGraphicsOutput(std::move(output));
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = picshow::RunPicshow(args);
  // The window or terminal graphics go before the terminal is given back.
  platform::picture::SetGraphicsOutput(nullptr);
  platform::ExitProgram(code);
}
