#include "tui/startup.h"

#include <string>

#include "tui/clockline.h"
#include "tui/keyreader.h"
#include "tui/toolkit.h"

namespace tui {

void InitToolkit() {
  toolkit.VideoOffset = 0x8000;
  DetectDisplay();
  toolkit.Blanks20.Assign(std::string(20, ' '));
  StartClockLine();
  toolkit.InsertMode = 0;
  StartKeyReader();
  FindProgramDir();
}

}  // namespace tui
