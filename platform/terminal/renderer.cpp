#include "platform/terminal/renderer.h"

#include "platform/cp437.h"

namespace platform::terminal {

namespace {

// The PC numbers its colours blue 1, red 4; ANSI numbers them red 1, blue 4.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Cursor shapes: DECSCUSR (blinking, like the PC's cursor), and the Linux
// console's "CSI ? n c".
constexpr const char* kBlockCursor = "\x1b[1 q";
constexpr const char* kUnderlineCursor = "\x1b[3 q";
constexpr const char* kLinuxBlockCursor = "\x1b[?6c";
constexpr const char* kLinuxUnderlineCursor = "\x1b[?2c";

void AppendNumber(std::string& out, int n) {
  out += std::to_string(n);
}

}  // namespace

bool TerminalHasColours(std::string_view term, bool no_color_set) {
  if (no_color_set || term.empty()) return false;
  static constexpr std::string_view kMonochrome[] = {"dumb",  "vt52",  "vt100", "vt102",
                                                     "vt220", "vt320", "vt420"};
  for (std::string_view m : kMonochrome) {
    if (term == m) return false;
  }
  return !(term.ends_with("-mono") || term.ends_with("-m"));
}

void Renderer::Invalidate() {
  cleared_ = false;
}

Renderer::Pen Renderer::PenFor(uint8_t attr, bool* invisible) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  Pen pen;
  pen.blink = (attr & 0x80) != 0;
  *invisible = false;
  if (colour_) {
    pen.fg = fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8];
    pen.bg = 40 + kAnsiColour[bg];
    return pen;
  }
  // The monochrome adapter: black on black shows nothing, a light background
  // is reverse video, blue on black is underlined, bit 3 is intensity.
  if ((fg & 7) == 0 && bg == 0) {
    *invisible = true;
    return Pen{};
  }
  pen.reverse = bg != 0;
  pen.underline = !pen.reverse && (fg & 7) == 1;
  pen.bold = (fg & 8) != 0;
  return pen;
}

void Renderer::SetPen(const Pen& pen, std::string& out) {
  if (pen_known_ && pen == pen_) return;
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    AppendNumber(params, n);
  };
  const Pen old = pen_known_ ? pen_ : Pen{};
  if (!pen_known_) add(0);
  if (pen.bold != old.bold) add(pen.bold ? 1 : 22);
  if (pen.underline != old.underline) add(pen.underline ? 4 : 24);
  if (pen.blink != old.blink) add(pen.blink ? 5 : 25);
  if (pen.reverse != old.reverse) add(pen.reverse ? 7 : 27);
  if (pen.fg != old.fg && pen.fg >= 0) add(pen.fg);
  if (pen.bg != old.bg && pen.bg >= 0) add(pen.bg);
  out += "\x1b[";
  out += params;
  out += 'm';
  pen_ = pen;
  pen_known_ = true;
}

void Renderer::MoveTo(int col, int row, std::string& out) {
  if (at_row_ == row && at_col_ == col) return;
  if (at_row_ == row && at_col_ >= 0 && col > at_col_) {
    out += "\x1b[";
    if (col - at_col_ > 1) AppendNumber(out, col - at_col_);
    out += 'C';
  } else {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    if (col > 0) {
      out += ';';
      AppendNumber(out, col + 1);
    }
    out += 'H';
  }
  at_col_ = col;
  at_row_ = row;
}

void Renderer::RenderCursor(const Video& video, std::string& out) {
  if (video.CursorHidden()) {
    if (cursor_visible_ != 0) out += "\x1b[?25l";
    cursor_visible_ = 0;
    return;
  }
  // A cursor three or more scan lines tall is the insert shape.
  const int height = (video.cursor_end & 0x1F) - (video.cursor_start & 0x1F);
  const int style = height >= 2 ? 1 : 0;
  if (style != cursor_style_) {
    if (linux_console_) {
      out += style == 1 ? kLinuxBlockCursor : kLinuxUnderlineCursor;
    } else {
      out += style == 1 ? kBlockCursor : kUnderlineCursor;
    }
    cursor_style_ = style;
  }
  const int col =
      video.cursor_col < 0 ? 0 : (video.cursor_col >= kColumns ? kColumns - 1 : video.cursor_col);
  const int row =
      video.cursor_row < 0 ? 0 : (video.cursor_row >= kRows ? kRows - 1 : video.cursor_row);
  MoveTo(col, row, out);
  if (cursor_visible_ != 1) out += "\x1b[?25h";
  cursor_visible_ = 1;
}

void Renderer::Render(const Video& video, std::string& out) {
  if (!video.IsTextMode()) {
    if (!in_graphics_) {
      out += "\x1b[0m\x1b[2J\x1b[?25l";
      in_graphics_ = true;
      cursor_visible_ = 0;
      pen_known_ = false;
      at_col_ = at_row_ = -1;
    }
    cleared_ = false;  // back in a text mode every cell is drawn again
    return;
  }
  in_graphics_ = false;
  // An idle program presents many times a second; most frames change nothing.
  if (cleared_ && video.buffer == last_.buffer && video.cursor_col == last_.cursor_col &&
      video.cursor_row == last_.cursor_row && video.cursor_start == last_.cursor_start &&
      video.cursor_end == last_.cursor_end) {
    return;
  }
  last_ = video;
  if (!cleared_) {
    // Cleared in black, so that on a larger terminal the cells beyond the PC's
    // screen show the PC's black, not the terminal's own background.
    out += colour_ ? "\x1b[0;40m\x1b[2J" : "\x1b[0m\x1b[2J";
    pen_ = Pen{};
    if (colour_) pen_.bg = 40;
    pen_known_ = true;
    shown_.fill(kUnknownCell);
    at_col_ = at_row_ = -1;
    cursor_visible_ = cursor_style_ = -1;
    cleared_ = true;
  }
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const uint8_t ch = video.Char(col, row);
      const uint8_t attr = video.Attr(col, row);
      const uint32_t cell = ch | (attr << 8);
      uint32_t& shown = shown_[row * kColumns + col];
      if (shown == cell) continue;
      bool invisible = false;
      const Pen pen = PenFor(attr, &invisible);
      MoveTo(col, row, out);
      SetPen(pen, out);
      // The code page table has a printable glyph for every byte, controls included.
      const char32_t glyph = invisible ? U' ' : Cp437ToUnicode(ch);
      AppendUtf8(out, glyph);
      // Without autowrap the cursor stays in the last column of a narrow
      // terminal and moves past it on a wide one.
      at_col_ = col + 1 < kColumns ? col + 1 : -1;
      shown = cell;
    }
  }
  RenderCursor(video, out);
}

}  // namespace platform::terminal
