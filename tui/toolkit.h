#pragma once
// The lowest layer of the text toolkit: display detection, the coloured
// writers, panels, cursor shapes, and speaker cues.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

namespace tui {

struct ToolkitState {
  int16_t DisplayKind = 1;  // 1 colour, 2 second colour scheme, 3 monochrome
  bool ColourAdapter = true;
  uint16_t VideoOffset = 0x8000;
  char CursorShown = 'n';
  int16_t InsertMode = 0;  // 1 insert, 0 overwrite
  // The original runtime started with zeroed globals and never set it, so the
  // clicks of the menu stay silent; only the error cue sounds.
  int16_t SoundOn = 0;
  platform::CountedString<20> Blanks20;
  // The directory of the running executable, ending in a separator; whole,
  // however long.
  std::string ProgramDir;
};

extern ToolkitState toolkit;

// Three (foreground, background) pairs, for DisplayKind 1, 2 and 3.
struct Colours {
  int fg1, bg1, fg2, bg2, fg3, bg3;
};

void DetectDisplay();
void WriteAt(int col, int row, int fg1, int bg1, int fg2, int bg2, int fg3, int bg3,
             std::string_view text);
inline void WriteAt(int col, int row, const Colours& c, std::string_view text) {
  WriteAt(col, row, c.fg1, c.bg1, c.fg2, c.bg2, c.fg3, c.bg3, text);
}
void WriteNumberAt(int col, int row, int fg1, int bg1, int fg2, int bg2, int fg3, int bg3,
                   int16_t value, int16_t width);
void WriteArrowAt(int col, int row, int fg, int bg, int monoFg, int monoBg, int direction);
void DrawPanel(int left, int top, int right, int bottom, int fill, int reserved, int edgeFg,
               int edgeBg);
void CursorHide();
void CursorShow();
void CursorInsertShape();
// Whether the last of CursorHide and CursorShow showed the cursor.
bool CursorIsShown();
void SetEditCursor(int mode);
void PlayTone(int16_t octave, int16_t step, int16_t ms);
void SoundCue(int kind);
void FindProgramDir();

// The attribute byte for a pair: a foreground above 15 blinks, a background
// keeps its low three bits.
uint8_t MakeAttr(int fg, int bg);

}  // namespace tui
