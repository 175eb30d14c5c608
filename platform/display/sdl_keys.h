#pragma once
// Keys pressed in the picture window as the PC's BIOS gave them: a character
// with the key's scan code, or 0 with the scan code for an extended key.

#include <SDL.h>

#include <optional>

#include "platform/keyboard.h"

namespace platform::display {

// The BIOS scan code of the key at this position (0 when the PC had none).
uint8_t PcScanCode(SDL_Scancode scancode);

// The BIOS key for a key press that types no text by itself: control and
// function keys, and any key held with Ctrl or Alt. Empty for keys whose text
// arrives as a text event, and for keys the BIOS ignored.
std::optional<BiosKey> BiosKeyForPress(const SDL_Keysym& key);

}  // namespace platform::display
