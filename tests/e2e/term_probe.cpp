// A small program on the terminal backend for its end-to-end tests: it draws
// a test pattern, shows each key and mouse state it reads, and does one
// backend action per command key.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/terminal/terminal_graphics.h"

namespace {

using platform::video;

// Takes a 1-based column and row and stores into the 0-based video buffer; characters past the
// last column are dropped rather than wrapped onto the next row.
void Put(int col, int row, std::string_view text, uint8_t attr = 0x07) {
  for (char c : text) {
    if (col > platform::kColumns) break;
    video().Char(col - 1, row - 1) = static_cast<uint8_t>(c);
    video().Attr(col - 1, row - 1) = attr;
    ++col;
  }
}

// Blanks the whole row first, so a shorter new text leaves nothing of the old one behind.
void Line(int row, const std::string& text) {
  Put(1, row, std::string(platform::kColumns, ' '));
  Put(1, row, text);
}

// Rows 1-8: every code page 437 byte, 32 a row. Row 9: every attribute's
// foreground on background 0 and every background with white. Row 10: blink.
void DrawPattern() {
  // Byte i goes to 0-based cell i % 32, i / 32: byte 65, for example, lands at column 1, row 2,
  // shown as column 2, row 3.
  for (int i = 0; i < 256; ++i) {
    video().Char(i % 32, i / 32) = static_cast<uint8_t>(i);
    video().Attr(i % 32, i / 32) = 0x07;
  }
  for (int fg = 0; fg < 16; ++fg) Put(1 + fg, 9, "F", static_cast<uint8_t>(fg));
  // The high nibble is the background and 0x0F a white foreground: background 3 gives 0x3F.
  for (int bg = 0; bg < 8; ++bg) Put(21 + bg, 9, "B", static_cast<uint8_t>(bg << 4 | 0x0F));
  // Bit 7 set for blink, foreground 14 on background 0, as the tests check.
  Put(1, 10, "BLINK", 0x8E);
  Put(1, 12, "probe ready");
  // 0-based, so the tests see the cursor at row 13, column 1.
  video().cursor_col = 0;
  video().cursor_row = 12;
}

}  // namespace

int main() {
  std::string why;
  if (!platform::terminal::OpenTerminal(&why)) {
    std::fprintf(stderr, "fb_term_probe: %s\n", why.c_str());
    return 1;
  }
  platform::terminal::InstallTerminalBackend(platform::host::Host());
  auto& kb = platform::keyboard();
  auto& mouse = platform::mouse();
  // Reset's ax and bx are shown on row 13 for the tests to read.
  const platform::MouseReset reset = mouse.Reset();
  DrawPattern();
  Line(13, "reset ax=" + std::to_string(reset.ax) + " bx=" + std::to_string(reset.bx));
  int count = 0;
  for (;;) {
    // The wait is bounded, so the loop also polls the mouse when no key arrives.
    kb.WaitForInput(100);
    const platform::MouseStatus ms = mouse.Status();
    // Any button or any move away from 320,100 is shown on row 21, and the pointer is then put
    // back, so each line shows the motion since the last one.
    if (ms.buttons != 0 || ms.x != 320 || ms.y != 100) {
      char text[64];
      std::snprintf(text, sizeof text, "mouse b=%u x=%u y=%u", ms.buttons, ms.x, ms.y);
      Line(21, text);
      mouse.SetPosition(320, 100);
    }
    if (!kb.KeyWaiting()) continue;
    const platform::BiosKey key = kb.ReadKey();
    char text[64];
    std::snprintf(text, sizeof text, "key %d: %02X %02X", ++count, key.ch, key.scan);
    Line(20, text);
    switch (key.ch) {
      // q, x and k each end the program, with codes 3, 4 and 5 that the tests check.
      case 'q':
        platform::ExitProgram(3);
      case 'x':
        std::exit(4);  // the exit handlers must restore the terminal
      case 'k':
        Line(23, "Halt notice: kept after the end");
        video().cursor_row = 23;
        video().cursor_col = 0;
        // Asked for before exiting, so the notice on row 23 stays readable after the terminal is
        // restored.
        platform::session().KeepScreenOnExit();
        platform::ExitProgram(5);
      case 'c': {
        const char* shell = std::getenv("COMSPEC");
        Line(24, "Type EXIT to return");
        video().cursor_row = 24;
        // Release, run, reclaim: the child gets the normal terminal and the probe takes it back
        // afterwards. With COMSPEC unset, an empty string is passed.
        platform::session().ReleaseForChild();
        const int err = platform::dos().RunChild(shell != nullptr ? shell : "");
        platform::session().ReclaimAfterChild();
        Line(22, "child done " + std::to_string(err));
        break;
      }
      case 'i':
        // Start and end scan lines: the tests expect 2-8 to show as a block, 6-7 as an underline
        // and a start of 0x20 as no visible cursor.
        video().cursor_start = 2, video().cursor_end = 8;
        break;
      case 'n':
        video().cursor_start = 6, video().cursor_end = 7;
        break;
      case 'h':
        video().cursor_start = 0x20, video().cursor_end = 0;
        break;
      case 'g':
        // A mode other than text; after Present, the probe writes raw text to the terminal, and
        // the tests expect the pattern gone until 't' restores text mode.
        video().mode = 0x12;
        platform::session().Present();
        platform::terminal::WriteToTerminal("\x1b[5;5HGRAPHICS");
        break;
      case 't':
        video().mode = platform::kModeColourText;
        break;
      case 'm':
        Line(14, "mode " + std::to_string(video().mode));
        break;
      case 'b':
        // A short tone, then the notice the tests wait for, with a working audio driver and
        // without one.
        platform::speaker().ToneOn(1000);
        platform::clock().Delay(1);
        platform::speaker().ToneOff();
        Line(22, "beeped");
        break;
      default:
        break;
    }
  }
}
