#pragma once
// The single-line field editor: a field of fixed width, always full (padded
// with blanks), edited in place with insert and overwrite, word jumps and the
// field-full beep; the key that ends the edit goes back to the caller.

#include <cstdint>
#include <span>

#include "platform/counted_string.h"
#include "tui/keyreader.h"
#include "tui/toolkit.h"

namespace fieldedit {

// Produced by the editor itself, never by the key reader: Left at the first
// cell of a chained field, asking for the previous field.
constexpr tui::KeyCode KeyPrevField = 47;

// The start-up step of the field editor: it keeps nothing between calls.
void InitFieldEditor();

// FieldMode: 'n' digits, 'r' digits and the point, 'u' anything upper-cased,
// any other anything as typed.
struct FieldShape {
  int width = 1;  // cells, 1 to the text's capacity
  int column = 1;
  int row = 1;
  char FieldMode = 'e';
  bool Chained = false;
};

// chars is the text's whole storage; length its length byte, which is width on
// return. A width beyond the storage is cut to it.
void EditField(uint8_t& length, std::span<char> chars, const FieldShape& shape,
               int16_t& CursorPosition, tui::KeyCode& key, const tui::Colours& colours);

template <size_t N>
void EditField(platform::CountedString<N>& text, const FieldShape& shape, int16_t& CursorPosition,
               tui::KeyCode& key, const tui::Colours& colours) {
  EditField(text.length, std::span<char>(text.chars), shape, CursorPosition, key, colours);
}

// A 16-bit number edited as digits; FieldMode is always 'n'. A value beyond
// 32767 (possible from width 5 on) reads back as 32767.
void EditNumberField(int16_t& value, const FieldShape& shape, int16_t& CursorPosition,
                     tui::KeyCode& key, const tui::Colours& colours);

// Whether FieldMode takes this character.
bool FieldModeAccepts(char FieldMode, char c);

// The keys that end an edit.
bool EndsFieldEdit(tui::KeyCode key);

}  // namespace fieldedit
