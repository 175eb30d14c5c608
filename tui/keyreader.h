#pragma once
// The key reader: one input event (keyboard or mouse) as a KeyCode.

#include <cstdint>

namespace tui {

using KeyCode = uint8_t;

constexpr KeyCode KeyNone = 0;
constexpr KeyCode KeyBackspace = 1;
constexpr KeyCode KeyTab = 2;
constexpr KeyCode KeyCtrlY = 3;
constexpr KeyCode KeyEsc = 4;
constexpr KeyCode KeyDown = 5;
constexpr KeyCode KeyUp = 6;
constexpr KeyCode KeyLeft = 7;
constexpr KeyCode KeyRight = 8;
constexpr KeyCode KeyPgDn = 9;
constexpr KeyCode KeyPgUp = 10;
constexpr KeyCode KeyEnd = 11;
constexpr KeyCode KeyHome = 12;
constexpr KeyCode KeyIns = 13;
constexpr KeyCode KeyDel = 16;
constexpr KeyCode KeyF1 = 17;
constexpr KeyCode KeyF2 = 18;
constexpr KeyCode KeyF3 = 19;
constexpr KeyCode KeyF4 = 20;
constexpr KeyCode KeyF5 = 21;
constexpr KeyCode KeyF6 = 22;
constexpr KeyCode KeyF7 = 23;
constexpr KeyCode KeyF8 = 24;
constexpr KeyCode KeyF9 = 25;
constexpr KeyCode KeyF10 = 26;
constexpr KeyCode KeyCtrlLeft = 27;
constexpr KeyCode KeyCtrlRight = 28;
constexpr KeyCode KeyChar = 31;
constexpr KeyCode KeyEnter = 32;
constexpr KeyCode AnswerYes = 33;
constexpr KeyCode AnswerNo = 34;
constexpr KeyCode KeyCtrlPgUp = 41;
constexpr KeyCode KeyCtrlPgDn = 42;
constexpr KeyCode KeyCtrlC = 43;
constexpr KeyCode KeyAltX = 44;
constexpr KeyCode KeyCtrlEnd = 48;
constexpr KeyCode KeyCtrlHome = 49;
constexpr KeyCode KeyAltD = 50;
constexpr KeyCode KeyAltE = 51;
// A character typed on the terminal that the PC's character set cannot hold:
// fields refuse it with their beep, everything else ignores it.
constexpr KeyCode KeyUntypable = 52;

struct KeyReaderState {
  char LastKeyChar = ' ';
  bool WaitForKey = true;
  char MouseOn = 'y';
  int16_t MouseButtons = 0;
  int16_t MouseCol = 0, MouseRow = 0;
  int16_t MouseSlackX = 12, MouseSlackY = 5;
};

extern KeyReaderState keys;

// The reader's start-up: finds the mouse, centres it, blocks on keys and sets
// the dead zone to its start size.
void StartKeyReader();
void ReadKeyCode(KeyCode& code);
void FlushKeys();
int16_t DetectMouse();
uint16_t ReadMouse();
void CentreMouse();

}  // namespace tui
