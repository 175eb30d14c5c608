#include "tui/toolkit.h"

#include <cmath>
#include <string>

#include "platform/machine.h"

namespace tui {

ToolkitState toolkit;

namespace {

constexpr uint8_t kLowerHalfBlock = 0xDC;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kUpperHalfBlock = 0xDF;
constexpr size_t kMaxWriteLength = 80;

bool MonochromeMode() {
  return platform::video().mode == platform::kModeMonoText;
}

void SetCursorShape(uint8_t start, uint8_t end) {
  platform::video().cursor_start = start;
  platform::video().cursor_end = end;
}

// Positions and colours are 16-bit values of which only the low byte counts.
int LowByte(int v) {
  return v & 0xFF;
}

void SelectPair(int fg1, int bg1, int fg2, int bg2, int fg3, int bg3) {
  int fg = fg1, bg = bg1;
  if (toolkit.DisplayKind == 2) {
    fg = fg2;
    bg = bg2;
  } else if (toolkit.DisplayKind == 3) {
    fg = fg3;
    bg = bg3;
  }
  platform::console().SetAttr(MakeAttr(fg, bg));
}

}  // namespace

uint8_t MakeAttr(int fg, int bg) {
  fg = LowByte(fg);
  bg = LowByte(bg);
  const uint8_t blink = fg > 15 ? 0x80 : 0;
  return static_cast<uint8_t>(blink | ((bg & 0x07) << 4) | (fg & 0x0F));
}

void DetectDisplay() {
  const uint8_t mode = platform::video().mode;
  toolkit.ColourAdapter = true;
  if (mode >= 1 && mode <= 6) {
    toolkit.VideoOffset = 0x8000;
    toolkit.DisplayKind = 1;
  } else if (mode == platform::kModeMonoText) {
    toolkit.VideoOffset = 0;
    toolkit.ColourAdapter = false;
    toolkit.DisplayKind = 3;
  }
}

void WriteAt(int col, int row, int fg1, int bg1, int fg2, int bg2, int fg3, int bg3,
             std::string_view text) {
  SelectPair(fg1, bg1, fg2, bg2, fg3, bg3);
  platform::console().GotoXY(LowByte(col), LowByte(row));
  platform::console().Write(text.substr(0, kMaxWriteLength));
}

void WriteNumberAt(int col, int row, int fg1, int bg1, int fg2, int bg2, int fg3, int bg3,
                   int16_t value, int16_t width) {
  SelectPair(fg1, bg1, fg2, bg2, fg3, bg3);
  auto& con = platform::console();
  con.GotoXY(LowByte(col), LowByte(row));
  if (width >= 1) con.Write(std::string(static_cast<size_t>(width), ' '));
  con.GotoXY(LowByte(col), LowByte(row));
  con.Write(std::to_string(value));
}

void WriteArrowAt(int col, int row, int fg, int bg, int monoFg, int monoBg, int direction) {
  if (direction < 1 || direction > 4) return;
  const char glyph = static_cast<char>(0x18 + direction - 1);
  WriteAt(col, row, fg, bg, fg, bg, monoFg, monoBg, std::string_view(&glyph, 1));
}

void DrawPanel(int left, int top, int right, int bottom, int fill, int /*reserved*/, int edgeFg,
               int edgeBg) {
  auto& con = platform::console();
  con.Window(left, top + 1, right - 1, bottom);
  con.SetAttr(static_cast<uint8_t>((con.Attr() & 0x8F) | ((fill & 0x07) << 4)));
  con.ClrScr();
  con.Window(1, 1, platform::kColumns, platform::kRows);

  con.SetAttr(MakeAttr(edgeFg, edgeBg));
  if (right > left) {
    con.GotoXY(left + 1, top);
    con.Write(std::string(static_cast<size_t>(right - left), static_cast<char>(kLowerHalfBlock)));
  }
  const char full = static_cast<char>(kFullBlock);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    WriteAt(right, row, edgeFg, edgeBg, edgeFg, edgeBg, edgeFg, edgeBg, std::string_view(&full, 1));
  }
  con.GotoXY(right, bottom);
  con.Write(std::string(1, static_cast<char>(kUpperHalfBlock)));
}

void CursorHide() {
  SetCursorShape(platform::kCursorOffBit, 0);
  toolkit.CursorShown = 'n';
}

void CursorShow() {
  if (MonochromeMode()) {
    SetCursorShape(12, 13);
  } else {
    SetCursorShape(6, 7);
  }
  toolkit.CursorShown = 'y';
}

bool CursorIsShown() {
  return toolkit.CursorShown == 'y';
}

void CursorInsertShape() {
  if (MonochromeMode()) {
    SetCursorShape(8, 12);
  } else {
    SetCursorShape(2, 8);
  }
}

void SetEditCursor(int mode) {
  if (mode == 1) {
    CursorInsertShape();
  } else {
    CursorShow();
  }
}

void PlayTone(int16_t octave, int16_t step, int16_t ms) {
  double f = 32.625;
  for (int i = 0; i < octave; ++i) f *= 2.0;
  for (int i = 0; i < step - 1; ++i) f *= 1.0594630939995113;
  if (ms == 0) return;
  platform::speaker().ToneOn(static_cast<int>(std::lround(f)));
  platform::clock().Delay(static_cast<uint16_t>(ms));
  platform::speaker().ToneOff();
}

void SoundCue(int kind) {
  struct Tone {
    int16_t octave, step, ms;
  };
  const int16_t remembered = toolkit.SoundOn;
  if (kind == 5) toolkit.SoundOn = 1;
  if (toolkit.SoundOn == 1) {
    auto pause = [](int ms) { platform::clock().Delay(ms); };
    switch (kind) {
      case 1:
        PlayTone(8, 4, 1);
        break;
      case 2:
        PlayTone(7, 3, 1);
        break;
      case 3:
        for (Tone t : {Tone{4, 5, 30}, Tone{4, 7, 50}, Tone{4, 9, 70}}) {
          PlayTone(t.octave, t.step, t.ms);
        }
        break;
      case 4:
        for (int i = 0; i < 10; ++i) {
          PlayTone(2, 5, 40);
          pause(70);
        }
        break;
      case 5:
        PlayTone(1, 4, 500);
        PlayTone(1, 3, 200);
        break;
      case 6:
        PlayTone(2, 5, 40);
        pause(70);
        break;
      case 7:
        PlayTone(2, 3, 1);
        break;
      case 8:
        PlayTone(4, 5, 1);
        break;
      case 9:
        for (Tone t : {Tone{1, 4, 2}, Tone{2, 2, 3}, Tone{2, 4, 4}, Tone{3, 3, 5}, Tone{4, 4, 8}}) {
          PlayTone(t.octave, t.step, t.ms);
        }
        break;
      default:
        break;
    }
  }
  toolkit.SoundOn = remembered == 1 ? 1 : 0;
}

void FindProgramDir() {
  toolkit.ProgramDir = platform::ProgramFolder();
}

}  // namespace tui
