/*
 * Checks Renderer, which writes the escape sequences that bring a terminal in line with a Video
 * buffer of character and attribute cells and its cursor. Output is either compared byte for byte
 * or played into a libvterm screen of 80 x 25 cells, whose cells are read back and matched against
 * the buffer. Later frames are expected to write only the cells that changed, with cursor shape,
 * monochrome attributes and graphics mode as separate cases.
 */
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <random>

#include "platform/cp437.h"

namespace {

using platform::Video;
using platform::terminal::Renderer;
using platform::terminal::TerminalHasColours;

// A terminal emulator that the renderer's bytes are played into.
class Screen {
 public:
  Screen() : vt_(vterm_new(25, 80)) {
    // The renderer's output is UTF-8, so the emulator must decode it as such for cells to hold
    // code points.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Screen() { vterm_free(vt_); }
  void Play(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int col, int row) const {
    VTermScreenCell c{};
    // VTermPos is ordered row then column, the reverse of Cell's arguments.
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }
  VTermPos Cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// ANSI's colour index for a PC colour number.
int AnsiIndex(int pc) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The PC and ANSI orders swap the red and blue bits: PC 1 is ANSI 4, and PC 9 is 8 + 4 = 12.
  return pc < 8 ? kAnsi[pc] : 8 + kAnsi[pc - 8];
}

void ExpectScreenShows(const Screen& s, const Video& v) {
  for (int row = 0; row < platform::kRows; ++row) {
    for (int col = 0; col < platform::kColumns; ++col) {
      const VTermScreenCell c = s.Cell(col, row);
      char32_t want = platform::Cp437ToUnicode(v.Char(col, row));
      // Glyphs below 0x20 are expected as blanks, and an empty emulator cell counts as a blank.
      if (want < 0x20) want = U' ';
      const uint8_t attr = v.Attr(col, row);
      const char32_t got = c.chars[0] == 0 ? U' ' : c.chars[0];
      ASSERT_EQ(got, want) << "cell " << col << "," << row;
      ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg)) << "cell " << col << "," << row;
      ASSERT_EQ(c.fg.indexed.idx, AnsiIndex(attr & 0x0F)) << "cell " << col << "," << row;
      // Foreground from the low nibble, background from bits 4 to 6, blink from bit 7.
      ASSERT_EQ(c.bg.indexed.idx, AnsiIndex((attr >> 4) & 7)) << "cell " << col << "," << row;
      ASSERT_EQ(c.attrs.blink != 0, (attr & 0x80) != 0) << "cell " << col << "," << row;
    }
  }
}

TEST(Renderer, AfterTheFirstFrameOnlyChangedCellsAreWritten) {
  Video v;
  v.buffer.fill(0);
  // Every cell gets character 0 and attribute 0x07; characters sit at even offsets and attributes
  // at odd ones.
  for (int i = 0; i < platform::kColumns * platform::kRows; ++i) v.buffer[i * 2 + 1] = 0x07;
  v.cursor_col = 0;
  v.cursor_row = 12;
  Renderer r;
  std::string first;
  r.Render(v, first);
  std::string nothing;
  r.Render(v, nothing);
  // An unchanged buffer and cursor produce no output at all.
  EXPECT_EQ(nothing, "");

  v.Char(10, 5) = 'B';
  std::string one;
  r.Render(v, one);
  // Go to the cell, write it, put the cursor back.
  EXPECT_EQ(one, "\x1b[6;11HB\x1b[13H");

  // Two cells of a row with a gap: a short move right between them; a new
  // attribute changes only what differs.
  v.Char(20, 5) = 'C';
  v.Char(23, 5) = 'D';
  v.Attr(23, 5) = 0x1F;
  std::string two;
  r.Render(v, two);
  // After C the cursor is at column 21, so D at 23 needs a move of two; attribute 0x1F gives
  // foreground 15 (ANSI 97) and background 1, ANSI 4 (44).
  EXPECT_EQ(two, "\x1b[6;21HC\x1b[2C\x1b[97;44mD\x1b[13H");
}

TEST(Renderer, AnySequenceOfFramesEndsAsTheBufferShows) {
  // A fixed seed makes every run draw the same frames.
  std::mt19937 rng(7);
  Video v;
  Renderer r;
  Screen s;
  for (int frame = 0; frame < 60; ++frame) {
    const int changes = frame == 0 ? 4000 : static_cast<int>(rng() % 300);
    for (int k = 0; k < changes; ++k) {
      v.buffer[rng() % v.buffer.size()] = static_cast<uint8_t>(rng());
    }
    v.cursor_col = static_cast<int>(rng() % 80);
    v.cursor_row = static_cast<int>(rng() % 25);
    // A forced repaint midway must leave the screen just as correct.
    if (frame == 30) r.Invalidate();
    std::string out;
    r.Render(v, out);
    s.Play(out);
    // Stops at the first frame whose screen is wrong rather than reporting every later one.
    ASSERT_NO_FATAL_FAILURE(ExpectScreenShows(s, v)) << "frame " << frame;
    EXPECT_EQ(s.Cursor().col, v.cursor_col);
    EXPECT_EQ(s.Cursor().row, v.cursor_row);
  }
}

TEST(Renderer, TheLastCellDoesNotScroll) {
  Video v;
  v.Char(79, 24) = 'Z';
  v.Attr(79, 24) = 0x07;
  v.Char(0, 0) = 'A';
  v.Attr(0, 0) = 0x07;
  Renderer r;
  Screen s;
  // Autowrap is off, so writing column 80 of row 25 must not scroll row 1 away.
  s.Play("\x1b[?7l");  // as the backend leaves the terminal
  std::string out;
  r.Render(v, out);
  s.Play(out);
  EXPECT_EQ(s.Cell(0, 0).chars[0], U'A');
  EXPECT_EQ(s.Cell(79, 24).chars[0], U'Z');
}

TEST(Renderer, MonochromeAttributes) {
  const struct {
    uint8_t attr;
    bool bold, underline, reverse, blink, shown;
  } cases[] = {
      {0x07, false, false, false, false, true},  {0x0F, true, false, false, false, true},
      {0x01, false, true, false, false, true},   {0x70, false, false, true, false, true},
      {0x7F, true, false, true, false, true},    {0x87, false, false, false, true, true},
      {0x00, false, false, false, false, false}, {0x08, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    Video v;
    v.Char(3, 3) = 'X';
    v.Attr(3, 3) = c.attr;
    Renderer r(/*colour=*/false);
    Screen s;
    std::string out;
    r.Render(v, out);
    s.Play(out);
    const VTermScreenCell cell = s.Cell(3, 3);
    SCOPED_TRACE(static_cast<int>(c.attr));
    EXPECT_EQ(cell.chars[0], c.shown ? U'X' : U' ');
    EXPECT_EQ(cell.attrs.bold != 0, c.bold);
    EXPECT_EQ(cell.attrs.underline != 0, c.underline);
    EXPECT_EQ(cell.attrs.reverse != 0, c.reverse);
    EXPECT_EQ(cell.attrs.blink != 0, c.blink);
    // Without colour the foreground stays the emulator's default.
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  }
}

TEST(Renderer, CursorShapeFromScanLines) {
  const struct {
    uint8_t start, end;
    const char* xterm;  // the sequence the cursor needs
    const char* linux_console;
  } cases[] = {
      {6, 7, "\x1b[3 q", "\x1b[?2c"},    // normal colour shape: underline
      {12, 13, "\x1b[3 q", "\x1b[?2c"},  // normal monochrome shape
      {2, 8, "\x1b[1 q", "\x1b[?6c"},    // insert shape: block
      {8, 12, "\x1b[1 q", "\x1b[?6c"},  {0x20, 0, "\x1b[?25l", "\x1b[?25l"},  // bit 5 hides it
  };
  for (const auto& c : cases) {
    for (const bool linux_console : {false, true}) {
      Video v;
      v.cursor_start = c.start;
      v.cursor_end = c.end;
      Renderer r(true, linux_console);
      std::string out;
      r.Render(v, out);
      const std::string want = linux_console ? c.linux_console : c.xterm;
      EXPECT_NE(out.find(want), std::string::npos) << int(c.start) << "," << int(c.end);
      // Each terminal kind gets only its own shape sequence, never the other's.
      EXPECT_EQ(out.find(linux_console ? " q" : "?6c"), std::string::npos);
    }
  }
}

TEST(Renderer, GraphicsModeDrawsNoCellsAndTextModeRepaintsAll) {
  Video v;
  v.Char(0, 0) = 'A';
  v.Attr(0, 0) = 0x07;
  Renderer r;
  std::string out;
  r.Render(v, out);
  v.mode = 0x12;
  v.Char(1, 0) = 'B';
  std::string graphics;
  r.Render(v, graphics);
  // Entering a graphics mode resets attributes, clears the screen and hides the cursor without
  // drawing cells.
  EXPECT_EQ(graphics, "\x1b[0m\x1b[2J\x1b[?25l");
  std::string again;
  r.Render(v, again);
  EXPECT_EQ(again, "");
  v.mode = platform::kModeColourText;
  std::string text;
  r.Render(v, text);
  Screen s;
  // Played together, the return to text mode redraws the whole screen, including B written during
  // graphics.
  s.Play(graphics + text);
  EXPECT_EQ(s.Cell(0, 0).chars[0], U'A');
  EXPECT_EQ(s.Cell(1, 0).chars[0], U'B');
}

TEST(Renderer, TerminalsWithoutColours) {
  EXPECT_TRUE(TerminalHasColours("xterm-256color", false));
  EXPECT_TRUE(TerminalHasColours("linux", false));
  EXPECT_TRUE(TerminalHasColours("screen", false));
  // A second argument of true gives false even for a colour terminal.
  EXPECT_FALSE(TerminalHasColours("xterm-256color", true));
  EXPECT_FALSE(TerminalHasColours("dumb", false));
  EXPECT_FALSE(TerminalHasColours("", false));
  EXPECT_FALSE(TerminalHasColours("vt100", false));
  EXPECT_FALSE(TerminalHasColours("xterm-mono", false));
}

}  // namespace
