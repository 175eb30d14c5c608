#pragma once
// What the printer editor draws: its panels, help text, labels and values.

#include <string_view>

#include "tui/toolkit.h"

namespace setup::screens {

constexpr int kNameField = 1;
constexpr int kLinesField = 2;
constexpr int kPortField = 3;
constexpr int kFirstCodeField = 4;
constexpr int kLastCodeField = 9;
constexpr int kExitField = 10;

constexpr int kValueColumn = 30;

// The normal colours of the values at column 30.
constexpr tui::Colours kEditorValue{15, 1, 15, 1, 0, 7};

int FieldRow(int field);
bool IsCodeField(int field);

// The whole screen on a black background, before the printer is read.
void ClearEditorScreen();
// Panels, help, labels and the printer buffer's values.
void DrawEditorScreen();
void DrawNotationLabels();
void DrawPortLabel(const tui::Colours& colours);
// The "<F2> Toggle" hint beside the port while a code field or the port is
// current; blanks otherwise.
void DrawToggleHint(int field);

}  // namespace setup::screens
