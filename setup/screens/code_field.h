#pragma once
// Editing a printer's control codes: each of the six code fields is shown and
// typed in its slot's notation, and the codes as bytes follow the texts.

#include <cstdint>

#include "catalogue/code_notation.h"
#include "tui/keyreader.h"

namespace setup::screens {

// Rewrites the slot's text in the normal form of its notation from the slot's
// bytes (unless that form would lose some of them), lets the user edit it at
// (column, row), and derives the bytes from the result. A slot with a notation
// outside 1 to 3 is left alone, and so is key.
void EditCodeField(int slot, int column, int row, tui::KeyCode& key);

// The line editor for code texts, notation 1 to 3. Esc does not end it: in
// Ascii it types the ESC character. The insert indicator stands on row 24
// while it runs.
void EditCodeText(catalogue::CodeText& text, int width, int column, int row, uint8_t notation,
                  tui::KeyCode& key);

}  // namespace setup::screens
