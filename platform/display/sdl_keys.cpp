/*
 * Turns SDL key presses in the window into the keys the emulated BIOS keyboard is given.
 * PcScanCode maps a key position to its set-1 scan code through a table searched in order.
 * BiosKeyForPress builds a whole key, a character and a scan code, for presses that type no text
 * by themselves. It tries function keys, movement keys, Return, Esc, Backspace and Tab, Alt and
 * then Ctrl with a letter, and the first match wins. A press matching none is left empty for the
 * text event that follows it.
 */
#include "platform/display/sdl_keys.h"

#include <array>

namespace platform::display {

namespace {

// One row of the position table: the SDL position and its PC scan code.
struct ScanPair {
  SDL_Scancode sdl;
  uint8_t pc;
};

// Key positions to the PC keyboard's set-1 scan codes.
constexpr ScanPair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, 0x48},
    {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_RIGHT, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, 0x51},
    {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_KP_DIVIDE, 0x35},
};

// Tests the key's symbol, not its position, so the letter follows the keyboard layout.
bool IsLetter(SDL_Keycode k) {
  return k >= SDLK_a && k <= SDLK_z;
}

// The editing and movement keys: extended scan codes plain and with Ctrl,
// and the keypad key that does the same when Num Lock is off.
struct MovementKey {
  SDL_Scancode key;
  uint8_t plain, ctrl;
  SDL_Scancode keypad;
};
// Ctrl codes are not the plain code plus a fixed step: Ctrl+Left is 73h, while Ctrl+Up is 8Dh.
constexpr MovementKey kMovementKeys[] = {
    {SDL_SCANCODE_HOME, 0x47, 0x77, SDL_SCANCODE_KP_7},
    {SDL_SCANCODE_UP, 0x48, 0x8D, SDL_SCANCODE_KP_8},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x84, SDL_SCANCODE_KP_9},
    {SDL_SCANCODE_LEFT, 0x4B, 0x73, SDL_SCANCODE_KP_4},
    {SDL_SCANCODE_RIGHT, 0x4D, 0x74, SDL_SCANCODE_KP_6},
    {SDL_SCANCODE_END, 0x4F, 0x75, SDL_SCANCODE_KP_1},
    {SDL_SCANCODE_DOWN, 0x50, 0x91, SDL_SCANCODE_KP_2},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0x76, SDL_SCANCODE_KP_3},
    {SDL_SCANCODE_INSERT, 0x52, 0x92, SDL_SCANCODE_KP_0},
    {SDL_SCANCODE_DELETE, 0x53, 0x93, SDL_SCANCODE_KP_PERIOD},
};

// With Num Lock on, the keypad digits match nothing here and their digits arrive as text; Ctrl
// outranks any Shift held.
std::optional<uint8_t> MovementScan(SDL_Scancode s, bool ctrl, bool num_lock) {
  for (const auto& m : kMovementKeys) {
    if (s == m.key || (!num_lock && s == m.keypad)) return ctrl ? m.ctrl : m.plain;
  }
  return std::nullopt;
}

std::optional<BiosKey> FunctionKey(SDL_Scancode s, bool shift, bool ctrl, bool alt) {
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) {
    const uint8_t n = uint8_t(s - SDL_SCANCODE_F1);
    // Alt outranks Ctrl, which outranks Shift: Shift+F3 gives 54h + 2 = 56h, and Ctrl+Alt+F3 gives
    // 68h + 2 = 6Ah.
    const uint8_t base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    return BiosKey{0, uint8_t(base + n)};
  }
  if (s == SDL_SCANCODE_F11 || s == SDL_SCANCODE_F12) {
    // F11 and F12 are numbered apart from F1 to F10: Ctrl+F12 gives 89h + 1 = 8Ah.
    const uint8_t n = s == SDL_SCANCODE_F11 ? 0 : 1;
    const uint8_t base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
    return BiosKey{0, uint8_t(base + n)};
  }
  return std::nullopt;
}

}  // namespace

// The first matching row wins; a position missing from the table gives 0, which later steps read
// as no PC key.
uint8_t PcScanCode(SDL_Scancode scancode) {
  for (const auto& p : kScanCodes)
    if (p.sdl == scancode) return p.pc;
  return 0;
}

std::optional<BiosKey> BiosKeyForPress(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const SDL_Scancode s = key.scancode;
  const uint8_t scan = PcScanCode(s);

  // Function and movement keys come first, so any modifier held with them never reaches the Alt
  // and Ctrl steps below.
  if (auto f = FunctionKey(s, shift, ctrl, alt)) return f;
  if (auto m = MovementScan(s, ctrl, (key.mod & KMOD_NUM) != 0)) return BiosKey{0, *m};

  // These keys answer before Alt is looked at, so Alt+Return still gives 13.
  switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return BiosKey{uint8_t(ctrl ? 10 : 13), 0x1C};
    case SDLK_ESCAPE:
      return BiosKey{27, 0x01};
    case SDLK_BACKSPACE:
      return BiosKey{uint8_t(ctrl ? 127 : 8), 0x0E};
    case SDLK_TAB:
      // Shift+Tab carries no character, only Tab's scan code.
      return shift ? BiosKey{0, 0x0F} : BiosKey{9, 0x0F};
    default:
      break;
  }
  // A position with no PC scan code gets nothing from Alt, and falls through to the Ctrl test.
  if (alt && scan != 0) {
    // Alt with a letter gives the letter's scan code; with a digit row key,
    // scan codes 78h to 83h.
    if (scan >= 0x02 && scan <= 0x0D) return BiosKey{0, uint8_t(0x76 + scan)};
    return BiosKey{0, scan};
  }
  // The character is the letter's place in the alphabet: Ctrl+A gives 1, Ctrl+Z gives 26, with the
  // key's own scan code.
  if (ctrl && IsLetter(key.sym)) return BiosKey{uint8_t(key.sym - SDLK_a + 1), scan};
  return std::nullopt;  // typed text arrives as a text event
}

}  // namespace platform::display
