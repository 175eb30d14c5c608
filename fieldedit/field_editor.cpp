/*
 * Edits one fixed-width text field in place. EditField pads the text with blanks to its width,
 * draws it and reads keys until EndsFieldEdit accepts one, while ActOnKey and TypeCharacter move
 * the 1-based cursor and change the text through the FieldLine edits. ActOnKey may rewrite the
 * caller's key into Enter, Tab or KeyPrevField, which ends the edit. Insert mode is kept in
 * toolkit.InsertMode, so it carries from one edit to the next.
 */
#include "fieldedit/field_editor.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "fieldedit/field_line.h"
#include "platform/machine.h"

namespace fieldedit {

namespace {

using namespace tui;

constexpr int kNumberTextWidth = 10;

// The cast to unsigned char keeps characters above 127 from reaching toupper as negative values.
char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// key refers to the caller's variable, so a key rewritten during an action ends the loop and is
// what the caller gets back; pos stays within 1 to the width between keys.
struct Edit {
  const FieldLine& field;
  const FieldShape& shape;
  int pos;
  KeyCode& key;
};

// A character the mode refuses is dropped without a beep. Past the last cell pos returns to it
// with a beep: with width 5, typing at 5 makes pos 6, which goes back to 5, and a chained field
// turns the key into Enter to move on.
void TypeCharacter(Edit& e) {
  const char c = keys.LastKeyChar;
  if (!FieldModeAccepts(e.shape.FieldMode, c)) return;
  if (toolkit.InsertMode == 1) {
    CursorHide();
    ShiftRightFrom(e.field, e.pos);
    SetEditCursor(toolkit.InsertMode);
  }
  e.field.text[static_cast<size_t>(e.pos - 1)] = e.shape.FieldMode == 'u' ? Upper(c) : c;
  e.field.Draw(e.pos);
  ++e.pos;
  if (e.pos > e.field.Width()) {
    e.field.PlaceCursor(e.field.Width());
    FieldFullBeep();
    e.pos = e.field.Width();
    if (e.shape.Chained) e.key = KeyEnter;
  }
}

void ActOnKey(Edit& e) {
  const int width = e.field.Width();
  switch (e.key) {
    case KeyDel:
      CursorHide();
      DeleteAt(e.field, e.pos);
      e.pos = std::min(e.pos, width);
      e.field.PlaceCursor(e.pos);
      SetEditCursor(toolkit.InsertMode);
      break;
    case KeyHome:
    case KeyEnd:
    case KeyCtrlRight:
    case KeyCtrlLeft:
      e.pos = JumpTo(e.field, e.key, e.pos);
      break;
    case KeyEnter:
      // Enter also sends the cursor to the first cell, so CursorPosition comes back as 1.
      e.pos = 1;
      break;
    case KeyLeft:
      // At the first cell of a chained field Left becomes KeyPrevField, and at the last cell Right
      // becomes Tab; both of these end the edit.
      if (e.pos == 1 && e.shape.Chained) {
        e.key = KeyPrevField;
      } else if (e.pos >= 2 && e.pos <= width) {
        --e.pos;
      }
      break;
    case KeyRight:
      if (e.pos >= width && e.shape.Chained) {
        e.key = KeyTab;
      } else if (e.pos < width) {
        ++e.pos;
      }
      break;
    case KeyCtrlY:
      CursorHide();
      BlankAll(e.field);
      e.pos = 1;
      SetEditCursor(toolkit.InsertMode);
      break;
    case KeyChar:
      TypeCharacter(e);
      break;
    case KeyUntypable:
      FieldFullBeep();
      break;
    case KeyIns:
      toolkit.InsertMode = toolkit.InsertMode == 1 ? 0 : 1;
      SetEditCursor(toolkit.InsertMode);
      break;
    case KeyBackspace:
      // Blanks the cell to the left without pulling the later text back, unlike Del.
      if (e.pos != 1) {
        --e.pos;
        BlankAt(e.field, e.pos);
      }
      break;
    default:
      break;
  }
  e.field.PlaceCursor(e.pos);
}

}  // namespace

void InitFieldEditor() {}

bool FieldModeAccepts(char FieldMode, char c) {
  switch (FieldMode) {
    case 'n':
      return IsDigit(c);
    case 'r':
      return IsDigit(c) || c == '.';
    default:
      return true;
  }
}

bool EndsFieldEdit(KeyCode key) {
  switch (key) {
    case KeyEsc:
    case KeyEnter:
    case KeyDown:
    case KeyUp:
    case KeyPgUp:
    case KeyPgDn:
    case KeyTab:
    case KeyCtrlC:
    case KeyAltX:
    case KeyPrevField:
      return true;
    default:
      return key >= KeyF1 && key <= KeyF10;
  }
}

void EditField(uint8_t& length, std::span<char> chars, const FieldShape& shape,
               int16_t& CursorPosition, KeyCode& key, const Colours& colours) {
  const int width = std::clamp(shape.width, 1, static_cast<int>(chars.size()));
  const int16_t remembered_slack = keys.MouseSlackX;
  keys.MouseSlackX = 0;

  // Cells past the old length hold nothing the user typed: they show as blanks.
  const int old_length = std::min<int>(length, width);
  std::fill(chars.begin() + old_length, chars.begin() + width, ' ');
  length = static_cast<uint8_t>(width);
  const FieldLine field{chars.first(static_cast<size_t>(width)), shape.column, shape.row, colours};
  field.DrawAll();

  Edit e{field, shape, shape.Chained ? std::clamp<int>(CursorPosition, 1, width) : 1, key};
  // Cleared so that an ending key the caller passed in cannot end the edit before any key is read.
  key = KeyNone;
  field.PlaceCursor(e.pos);
  SetEditCursor(toolkit.InsertMode);

  while (!EndsFieldEdit(key)) {
    ReadKeyCode(key);
    // With more keys queued, the one just read is not acted on, but the loop test still sees it,
    // so an ending key still ends the edit.
    if (KeystrokeWaiting()) continue;
    ActOnKey(e);
  }

  CursorHide();
  length = static_cast<uint8_t>(width);
  CursorPosition = static_cast<int16_t>(std::min(e.pos, width));
  keys.MouseSlackX = remembered_slack;
}

void EditNumberField(int16_t& value, const FieldShape& shape, int16_t& CursorPosition, KeyCode& key,
                     const Colours& colours) {
  std::string digits = std::to_string(value);
  digits.resize(std::max<size_t>(digits.size(), kNumberTextWidth), ' ');
  platform::CountedString<80> text(digits);
  FieldShape number_spec = shape;
  number_spec.FieldMode = 'n';
  EditField(text, number_spec, CursorPosition, key, colours);

  // Reads leading digits only, so "12 34" gives 12. Capping at 32767 on each step keeps the sum
  // from overflowing, so "40000" gives 32767.
  int32_t number = 0;
  for (char c : text.View()) {
    if (!IsDigit(c)) break;
    number = std::min<int32_t>(number * 10 + (c - '0'), INT16_MAX);
  }
  value = static_cast<int16_t>(number);
}

}  // namespace fieldedit
