#pragma once
// The console of the text screen, as the runtime of the original programs had
// it: a cursor, a current attribute and a current window, text written at the
// cursor with wrap and scroll. Positions are 1-based and relative to the window.

#include <cstdint>
#include <string_view>

#include "platform/video.h"

namespace platform {

class Console {
 public:
  explicit Console(Video& video) : video_(video) {}

  void GotoXY(int col, int row);  // ignored when outside the window
  int WhereX() const;
  int WhereY() const;
  void SetAttr(uint8_t attr) { attr_ = attr; }
  uint8_t Attr() const { return attr_; }
  // Columns left..right, rows top..bottom of the screen; invalid windows are ignored.
  void Window(int left, int top, int right, int bottom);
  void ClrScr();
  void DelLine();
  // Writes code page 437 bytes at the cursor; wraps at the window's right edge
  // and scrolls the window up past its bottom row. Every byte is a character,
  // control codes included: what a field or a list holds never moves the
  // cursor. Only WriteLn ends a line.
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});
  // BIOS set mode: a text mode clears the screen and resets window and attribute.
  void SetMode(uint8_t mode);
  void Reset();  // whole-screen window, light grey on black, cursor home

  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

 private:
  void PutChar(uint8_t ch);
  void EndLine();
  void NewLine();
  void ScrollUp();

  Video& video_;
  uint8_t attr_ = 0x07;
  bool pending_wrap_ = false;  // the cursor stands past the window's last cell
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;  // 1-based, screen
};

}  // namespace platform
