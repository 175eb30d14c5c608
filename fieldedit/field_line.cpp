/*
 * Binds a span of characters to a row of screen cells and gives the field editor its edits:
 * reading and redrawing cells, placing the cursor, shifting text left or right, blanking, and the
 * Home, End and word jumps. Each edit changes the span in place and redraws only the cells it
 * changed; positions are 1-based.
 */
#include "fieldedit/field_line.h"

#include <algorithm>
#include <string_view>

#include "platform/machine.h"

namespace fieldedit {

char FieldLine::At(int pos) const {
  if (pos < 1 || pos > Width()) return ' ';
  return text[static_cast<size_t>(pos - 1)];
}

void FieldLine::Draw(int pos) const {
  if (pos < 1 || pos > Width()) return;
  const char c = text[static_cast<size_t>(pos - 1)];
  tui::WriteAt(column + pos - 1, row, colours, std::string_view(&c, 1));
}

void FieldLine::DrawAll() const {
  tui::WriteAt(column, row, colours, std::string_view(text.data(), text.size()));
}

void FieldLine::PlaceCursor(int pos) const {
  platform::console().GotoXY(column + std::clamp(pos, 1, Width()) - 1, row);
}

void DeleteAt(const FieldLine& field, int pos) {
  const int width = field.Width();
  // For example, "abcde" deleting at 2 gives "acde ", with cells 2 to 5 redrawn.
  for (int i = std::max(pos, 1); i <= width - 1; ++i) {
    field.text[static_cast<size_t>(i - 1)] = field.text[static_cast<size_t>(i)];
    field.Draw(i);
  }
  field.text[static_cast<size_t>(width - 1)] = ' ';
  field.Draw(width);
}

void ShiftRightFrom(const FieldLine& field, int pos) {
  // Walks from the right end so that no character is overwritten before it is copied: "abcde"
  // shifted from 2 gives "abbcd".
  for (int i = field.Width(); i >= std::max(pos, 1) + 1; --i) {
    field.text[static_cast<size_t>(i - 1)] = field.text[static_cast<size_t>(i - 2)];
    field.Draw(i);
  }
}

void BlankAll(const FieldLine& field) {
  std::fill(field.text.begin(), field.text.end(), ' ');
  field.DrawAll();
}

void BlankAt(const FieldLine& field, int pos) {
  if (pos < 1 || pos > field.Width()) return;
  field.text[static_cast<size_t>(pos - 1)] = ' ';
  field.Draw(pos);
}

int WordRight(const FieldLine& field, int pos) {
  const int width = field.Width();
  // Finds the first blank at or after pos, then the first non-blank after that blank: in "ab cd
  // " from 1 that is 4.
  for (int blank = pos; blank <= width; ++blank) {
    if (field.At(blank) != ' ') continue;
    for (int i = blank; i <= width; ++i) {
      if (field.At(i) != ' ') return i;
    }
    break;
  }
  // With no later word, the cursor goes two cells past the last non-blank, at most to the width:
  // in that text from 4, the last non-blank is 5, so the result is 7.
  int last = 0;
  for (int i = width; i >= 1 && last == 0; --i) {
    if (field.At(i) != ' ') last = i;
  }
  if (last == 0) return pos;  // all blanks
  return std::min(last + 2, width);
}

int WordLeft(const FieldLine& field, int pos) {
  if (pos <= 1) return pos;
  // On a blank or at a word's start, this first steps back to the nearest non-blank before pos, so
  // the scan below finds the previous word: in "ab cd" from 4 that is 2, which has no blank to its
  // left, giving 1.
  if (field.At(pos) == ' ' || field.At(pos - 1) == ' ') {
    int found = 1;
    for (int i = pos - 1; i >= 1; --i) {
      if (field.At(i) != ' ') {
        found = i;
        break;
      }
    }
    pos = found;
  }
  if (pos <= 1) return pos;
  for (int blank = pos; blank >= 1; --blank) {
    if (field.At(blank) != ' ') continue;
    for (int i = blank; i <= field.Width(); ++i) {
      if (field.At(i) != ' ') return i;
    }
    break;
  }
  return 1;
}

int JumpTo(const FieldLine& field, tui::KeyCode key, int pos) {
  switch (key) {
    case tui::KeyHome:
      return 1;
    case tui::KeyEnd:
      return field.Width();
    case tui::KeyCtrlRight:
      return WordRight(field, pos);
    case tui::KeyCtrlLeft:
      return WordLeft(field, pos);
    default:
      return pos;
  }
}

void FieldFullBeep() {
  platform::keyboard().DropPaste();
  auto& speaker = platform::speaker();
  speaker.ToneOn(200);
  platform::clock().Delay(100);
  speaker.ToneOn(170);
  platform::clock().Delay(90);
  speaker.ToneOff();
}

bool KeystrokeWaiting() {
  return platform::keyboard().CharWaiting();
}

}  // namespace fieldedit
