/*
 * Draws the printer editor's fixed screen and says where its fields sit. Fields are numbered 1 to
 * 10: FieldRow maps each one to a screen row, and IsCodeField picks out the six code fields. The
 * draw functions read the printer buffer in configState for the values, the port label and the
 * notation labels. DrawEditorScreen paints everything once, and the editor then redraws single
 * pieces (notation labels, port label, toggle hint) as they change.
 */
#include "setup/screens/printer_editor_screen.h"

#include <array>
#include <string>

#include "catalogue/code_notation.h"
#include "catalogue/config_state.h"
#include "platform/machine.h"

namespace setup::screens {

using namespace catalogue;

namespace {

using tui::Colours;
using tui::WriteAt;

constexpr Colours kHelp{14, 4, 14, 4, 0, 7};
constexpr Colours kHeading{14, 1, 14, 1, 15, 0};
constexpr Colours kLabel{10, 1, 10, 1, 0, 7};
constexpr Colours kInputMode{12, 1, 12, 1, 0, 7};
constexpr Colours kExitLabel{10, 1, 10, 1, 15, 0};
constexpr Colours kNotation{15, 1, 15, 1, 15, 0};
constexpr Colours kToggleForCodes{4, 1, 4, 1, 0, 7};
constexpr Colours kToggleBlank{4, 1, 4, 1, 7, 7};

// The notation labels stand right of each code value, under the " Input Mode " heading written at
// column 54 of row 16.
constexpr int kNotationColumn = 57;

constexpr std::array<const char*, 8> kHelpText = {
    "Add/Edit printer settings.  This screen allows you to configure      ",
    "this program to any printer by providing the following information.  ",
    "Input the printer name, lines per page, printer port and special     ",
    "control code information listed in your printer manual.  Look for    ",
    "a section `Programming Codes` or `Special Functions`, you will find  ",
    "codes for underlining and for bold printing.  These codes will be    ",
    "shown in Ascii, Hex, or Decimal value.  Toggle <F2> to correct input ",
    "mode and type in as shown in your manual.  Press <Esc> to Exit.      ",
};

constexpr std::array<const char*, 9> kLabels = {
    "   Printer Name", " Lines per Page", "   Printer Port", "  Before Report", "   After Report",
    "     Start Bold", "       End Bold", "Start Underline", "  End Underline",
};

// Indexed by field - 1: field 1 is on row 13, the first code field on 17 and the exit on 23; row
// 16 is left for the code headings.
constexpr std::array<int, 10> kFieldRows = {13, 14, 15, 17, 18, 19, 20, 21, 22, 23};

bool Monochrome() {
  return tui::toolkit.DisplayKind == 3;
}

void DrawPanels() {
  if (Monochrome()) {
    tui::DrawPanel(5, 2, 77, 24, 7, 0, 15, 0);
    // On monochrome the inner panel starts at column 5, on colour at column 6.
    tui::DrawPanel(5, 11, 75, 24, 7, 0, 15, 7);
  } else {
    tui::DrawPanel(5, 2, 77, 24, 4, 0, 12, 0);
    tui::DrawPanel(6, 11, 75, 24, 1, 0, 9, 4);
  }
}

void DrawLabels() {
  WriteAt(9, 12, kHeading, "  Printer Info.  ");
  WriteAt(9, 16, kHeading, "  Printer Codes  ");
  WriteAt(54, 16, kInputMode, " Input Mode ");
  for (int field = kNameField; field <= kLastCodeField; ++field) {
    // kLabels has nine entries, for fields 1 to 9; the exit gets its own label and colours below.
    WriteAt(10, FieldRow(field), kLabel, kLabels[static_cast<size_t>(field - 1)]);
  }
  WriteAt(9, FieldRow(kExitField), kExitLabel, "       Exit      ");
}

void DrawValues() {
  const PrinterRecord& p = configState.PrinterBuffer;
  WriteAt(kValueColumn, FieldRow(kNameField), kEditorValue, p.PrinterName.View());
  // Drawn 3 wide in the same colours EditLines uses after editing.
  tui::WriteNumberAt(kValueColumn, FieldRow(kLinesField), 15, 1, 15, 1, 0, 7, p.LinesPerPage, 3);
  DrawPortLabel(kEditorValue);
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    WriteAt(kValueColumn, FieldRow(kFirstCodeField + slot - 1), kEditorValue, p.Code(slot).View());
  }
  WriteAt(kValueColumn, FieldRow(kExitField), kEditorValue, "Exit Config Menu");
  DrawNotationLabels();
}

}  // namespace

int FieldRow(int field) {
  // No range check: field must be 1 to 10.
  return kFieldRows[static_cast<size_t>(field - 1)];
}

bool IsCodeField(int field) {
  return field >= kFirstCodeField && field <= kLastCodeField;
}

void ClearEditorScreen() {
  auto& con = platform::console();
  // The attribute is derived from the current one by masking it with 0x8F rather than set
  // outright, and the clear then uses it.
  con.SetAttr(static_cast<uint8_t>(con.Attr() & 0x8F));
  con.ClrScr();
}

void DrawEditorScreen() {
  DrawPanels();
  for (size_t i = 0; i < kHelpText.size(); ++i) {
    WriteAt(7, 3 + static_cast<int>(i), kHelp, kHelpText[i]);
  }
  DrawLabels();
  DrawValues();
}

void DrawNotationLabels() {
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    const uint8_t notation = configState.PrinterBuffer.CodeModes[static_cast<size_t>(slot - 1)];
    WriteAt(kNotationColumn, FieldRow(kFirstCodeField + slot - 1), kNotation,
            NotationLabel(notation));
  }
}

void DrawPortLabel(const Colours& colours) {
  WriteAt(kValueColumn, FieldRow(kPortField), colours,
          PortLabel(configState.PrinterBuffer.PrinterPort));
}

void DrawToggleHint(int field) {
  // Only code fields get the hint here; the port field writes its own on entry, and passing the
  // port here blanks it.
  if (IsCodeField(field)) {
    WriteAt(39, FieldRow(kPortField), kToggleForCodes, "<F2> Toggle");
  } else {
    // Eleven blanks cover "<F2> Toggle" exactly.
    WriteAt(39, FieldRow(kPortField), kToggleBlank, std::string(11, ' '));
  }
}

}  // namespace setup::screens
