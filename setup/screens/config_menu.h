#pragma once
// The frame of the configuration program: the set-up screen and the menu.

#include <cstdint>
#include <string>
#include <vector>

#include "tui/keyreader.h"

namespace setup::screens {

struct MenuState {
  int16_t CurrentItem = 1;          // 1 to 4
  tui::KeyCode Key = tui::KeyNone;  // the last key; the screens it opens are handed it
};

extern MenuState menu;

// Sets the toolkit's DisplayKind from the adapter and the first parameter.
void ChooseDisplayKind(const std::vector<std::string>& args);
void RunConfigMenu();
void DrawSetupScreen();

}  // namespace setup::screens
