#include "platform/console.h"

#include <algorithm>

namespace platform {

namespace {
constexpr uint8_t kBlank = ' ';
}

void Console::Reset() {
  left_ = 1;
  top_ = 1;
  right_ = kColumns;
  bottom_ = kRows;
  attr_ = 0x07;
  pending_wrap_ = false;
  video_.cursor_col = 0;
  video_.cursor_row = 0;
}

void Console::GotoXY(int col, int row) {
  const int x = left_ + col - 1;
  const int y = top_ + row - 1;
  if (col < 1 || row < 1 || x > right_ || y > bottom_) return;
  video_.cursor_col = x - 1;
  video_.cursor_row = y - 1;
  pending_wrap_ = false;
}

int Console::WhereX() const {
  return video_.cursor_col + 1 - (left_ - 1);
}
int Console::WhereY() const {
  return video_.cursor_row + 1 - (top_ - 1);
}

void Console::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  GotoXY(1, 1);
}

void Console::ClrScr() {
  for (int row = top_ - 1; row < bottom_; ++row) {
    for (int col = left_ - 1; col < right_; ++col) {
      video_.Char(col, row) = kBlank;
      video_.Attr(col, row) = attr_;
    }
  }
  GotoXY(1, 1);
}

void Console::DelLine() {
  const int from = video_.cursor_row;
  for (int row = from; row < bottom_ - 1; ++row) {
    for (int col = left_ - 1; col < right_; ++col) {
      video_.Char(col, row) = video_.Char(col, row + 1);
      video_.Attr(col, row) = video_.Attr(col, row + 1);
    }
  }
  for (int col = left_ - 1; col < right_; ++col) {
    video_.Char(col, bottom_ - 1) = kBlank;
    video_.Attr(col, bottom_ - 1) = attr_;
  }
}

void Console::ScrollUp() {
  const int saved_row = video_.cursor_row;
  video_.cursor_row = top_ - 1;
  DelLine();
  video_.cursor_row = saved_row;
}

void Console::NewLine() {
  pending_wrap_ = false;
  if (video_.cursor_row + 1 >= bottom_) {
    ScrollUp();
  } else {
    ++video_.cursor_row;
  }
}

void Console::EndLine() {
  pending_wrap_ = false;
  video_.cursor_col = left_ - 1;
  NewLine();
}

void Console::PutChar(uint8_t ch) {
  // The last cell of the window is written without scrolling; the scroll comes
  // with the next character, so a screen may fill its bottom-right cell.
  if (pending_wrap_) {
    video_.cursor_col = left_ - 1;
    NewLine();
  }
  video_.Char(video_.cursor_col, video_.cursor_row) = ch;
  video_.Attr(video_.cursor_col, video_.cursor_row) = attr_;
  if (video_.cursor_col + 1 < right_) {
    ++video_.cursor_col;
  } else if (video_.cursor_row + 1 < bottom_) {
    video_.cursor_col = left_ - 1;
    ++video_.cursor_row;
  } else {
    pending_wrap_ = true;
  }
}

void Console::Write(std::string_view text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  EndLine();
}

void Console::SetMode(uint8_t mode) {
  video_.mode = mode;
  const bool mono = mode == kModeMonoText;
  video_.cursor_start = mono ? 12 : 6;
  video_.cursor_end = mono ? 13 : 7;
  Reset();
  if (video_.IsTextMode()) ClrScr();
}

}  // namespace platform
