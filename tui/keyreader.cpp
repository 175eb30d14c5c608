/*
 * Turns one keyboard or mouse event into a KeyCode, with state shared through keys. StartKeyReader
 * detects the mouse, centres it and sets the dead zone. ReadKeyCode returns KeyNone at once when
 * WaitForKey is false and nothing is pending. Otherwise it loops, redrawing the clock line and
 * sleeping briefly, until a key waits or the mouse reports a button or a pointer outside the dead
 * zone. Mouse events become keyboard-style bytes that go through the same mapping, and the pointer
 * is recentred after each one.
 */
#include "tui/keyreader.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/machine.h"
#include "tui/clockline.h"
#include "tui/dosshell.h"

namespace tui {

KeyReaderState keys;

namespace {

// How long one pass of the key wait may sleep when nothing has arrived. Any
// key or mouse activity ends the sleep at once, so this costs no reaction time.
constexpr int kIdleWaitMs = 50;
constexpr uint8_t kShiftF1 = 0x54;
constexpr uint8_t kUntypable = platform::kScanUntypable;
// Pixel 319,103 lands in text cell 319/8+1 = 40, 103/8+1 = 13, the middle of the dead zone.
constexpr uint16_t kCentreX = 319;
constexpr uint16_t kCentreY = 103;

bool MouseInUse() {
  return keys.MouseButtons > 0 && keys.MouseOn == 'y';
}

// With the starting slack of 12 and 5, columns 28 to 52 and rows 8 to 18 count as resting.
bool PointerOutsideDeadZone() {
  return keys.MouseCol < 40 - keys.MouseSlackX || keys.MouseCol > 40 + keys.MouseSlackX ||
         keys.MouseRow < 13 - keys.MouseSlackY || keys.MouseRow > 13 + keys.MouseSlackY;
}

// The scan code a pointer outside the dead zone stands for; an up or down
// movement wins over a sideways one.
uint8_t PointerScanCode(uint8_t ch) {
  // Later tests overwrite earlier ones, so a vertical move wins; the codes are the ones
  // kExtendedKeys maps to KeyLeft, KeyRight, KeyUp and KeyDown.
  if (keys.MouseCol < 40 - keys.MouseSlackX) ch = 0x4B;
  if (keys.MouseCol > 40 + keys.MouseSlackX) ch = 0x4D;
  if (keys.MouseRow < 13 - keys.MouseSlackY) ch = 0x48;
  if (keys.MouseRow > 13 + keys.MouseSlackY) ch = 0x50;
  return ch;
}

// The character a button mask stands for; masks without a meaning leave ch.
uint8_t ButtonCharacter(uint16_t mask, uint8_t ch) {
  // Masks 1 and 2 give 13 and 27, which ReadKeyCode turns into KeyEnter and, when nothing else is
  // waiting, KeyEsc. With two buttons, mask 3 gives the KeyPgUp scan code. With three buttons,
  // masks 5, 6 and 7 give KeyPgDn, KeyPgUp and KeyF1.
  if (keys.MouseButtons == 2) {
    switch (mask) {
      case 1:
        return 13;
      case 2:
        return 27;
      case 3:
        return 0x49;
      default:
        return ch;
    }
  }
  if (keys.MouseButtons == 3) {
    switch (mask) {
      case 1:
        return 13;
      case 2:
        return 27;
      case 5:
        return 0x51;
      case 6:
        return 0x49;
      case 7:
        return 0x3B;
      default:
        return ch;
    }
  }
  return ch;
}

struct ExtendedKey {
  uint8_t scan;
  KeyCode code;
};

constexpr std::array<ExtendedKey, 31> kExtendedKeys = {{
    {0x50, KeyDown},
    {0x48, KeyUp},
    {0x4B, KeyLeft},
    {0x4D, KeyRight},
    {0x51, KeyPgDn},
    {0x49, KeyPgUp},
    {0x4F, KeyEnd},
    {0x47, KeyHome},
    {0x52, KeyIns},
    {0x53, KeyDel},
    {0x3B, KeyF1},
    {0x3C, KeyF2},
    {0x3D, KeyF3},
    {0x3E, KeyF4},
    {0x3F, KeyF5},
    {0x40, KeyF6},
    {0x41, KeyF7},
    {0x42, KeyF8},
    {0x43, KeyF9},
    {0x44, KeyF10},
    {0x73, KeyCtrlLeft},
    {0x74, KeyCtrlRight},
    {0x84, KeyCtrlPgUp},
    {0x76, KeyCtrlPgDn},
    {0x2D, KeyAltX},
    {0x75, KeyCtrlEnd},
    {0x77, KeyCtrlHome},
    {0x20, KeyAltD},
    {0x12, KeyAltE},
    {kShiftF1, KeyNone},
    {kUntypable, KeyUntypable},
}};

void LookUpExtended(uint8_t scan, KeyCode& code) {
  for (const ExtendedKey& k : kExtendedKeys) {
    if (k.scan != scan) continue;
    // Shift-F1 runs the command interpreter and leaves code unchanged. A scan code missing from
    // the table but inside 0x21 to 0x7E is reported as KeyChar, with that byte as LastKeyChar.
    if (scan == kShiftF1) {
      RunShell(".dos");
    } else {
      code = k.code;
    }
    return;
  }
  if (scan >= 0x21 && scan <= 0x7E) {
    keys.LastKeyChar = static_cast<char>(scan);
    code = KeyChar;
  }
}

void ShowClockIfOn() {
  if (clockLine.ClockOn == 'y') {
    ShowTime();
    ShowDate();
  }
}

}  // namespace

int16_t DetectMouse() {
  if (!platform::mouse().VectorSet()) return 0;
  const platform::MouseReset r = platform::mouse().Reset();
  // Only a reset whose ax reads 0xFFFF counts, and its bx becomes the button count; a result of 0
  // keeps MouseInUse false.
  return r.ax == 0xFFFF ? static_cast<int16_t>(r.bx) : 0;
}

uint16_t ReadMouse() {
  const platform::MouseStatus s = platform::mouse().Status();
  keys.MouseCol = static_cast<int16_t>(s.x / 8 + 1);
  keys.MouseRow = static_cast<int16_t>(s.y / 8 + 1);
  return s.buttons;
}

void CentreMouse() {
  platform::mouse().SetPosition(kCentreX, kCentreY);
}

void StartKeyReader() {
  keys.MouseButtons = DetectMouse();
  keys.MouseOn = 'y';
  CentreMouse();
  keys.WaitForKey = true;
  keys.MouseSlackX = 12;
  keys.MouseSlackY = 5;
}

void ReadKeyCode(KeyCode& code) {
  auto& kb = platform::keyboard();
  ShowClockIfOn();
  const bool mouse_in_use = MouseInUse();

  if (!keys.WaitForKey) {
    bool ready = kb.CharWaiting();
    if (!ready && mouse_in_use) ready = ReadMouse() != 0 || PointerOutsideDeadZone();
    if (!ready) {
      code = KeyNone;
      return;
    }
  }

  bool mouse_event = false;
  uint16_t mask = 0;
  for (;;) {
    if (kb.CharWaiting()) break;
    if (mouse_in_use) {
      mask = ReadMouse();
      if (mask != 0) {
        mouse_event = true;
        platform::clock().Delay(83);
      }
      if (PointerOutsideDeadZone()) mouse_event = true;
    }
    ShowClockIfOn();
    if (mouse_event) break;
    kb.WaitForInput(kIdleWaitMs);
  }

  code = KeyNone;
  uint8_t ch = 0;
  if (mouse_event) {
    ch = PointerScanCode(ch);
    if (mask != 0) {
      // After the pause, a second nonzero reading replaces the mask, so a button pressed just
      // after another counts as the pair.
      platform::clock().Delay(120);
      const uint16_t second = ReadMouse();
      if (second != 0) mask = second;
      ch = ButtonCharacter(mask, ch);
    }
    CentreMouse();
  } else {
    ch = kb.ReadChar();
  }

  // Bytes from 80h on come from a terminal, where they are letters such as é
  // typed as themselves; they are characters like the ASCII ones.
  if ((ch >= 32 && ch <= 125) || ch >= 128) {
    keys.LastKeyChar = static_cast<char>(ch);
    code = KeyChar;
  } else if (ch == 8) {
    code = KeyBackspace;
  } else if (ch == 3) {
    code = KeyCtrlC;
  } else if (ch == 9) {
    code = KeyTab;
  } else if (ch == 25) {
    code = KeyCtrlY;
  } else if (ch == 27 && !kb.CharWaiting()) {
    // An Esc byte counts as KeyEsc only when no more input is waiting; otherwise code stays
    // KeyNone.
    code = KeyEsc;
  }

  // A mouse byte always goes through the table, which overrides a KeyChar set above, as with the
  // KeyPgUp scan code. A zero keyboard byte means the next byte is the scan code.
  if (mouse_event || (code == KeyNone && ch == 0)) {
    const uint8_t scan = mouse_event ? ch : kb.ReadChar();
    LookUpExtended(scan, code);
  }

  // 13, from the Enter key or mouse button 1, reaches this point with code still KeyNone.
  if (code == KeyNone && ch == 13) code = KeyEnter;
}

void FlushKeys() {
  // Reads whole events until none is waiting; each call returns even when WaitForKey is true,
  // because a character is waiting.
  KeyCode discarded = KeyNone;
  while (platform::keyboard().CharWaiting()) ReadKeyCode(discarded);
}

}  // namespace tui
