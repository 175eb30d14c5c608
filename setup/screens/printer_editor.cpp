/*
 * Runs the printer editor. EditPrinter fills the printer buffer (fresh for record 0, otherwise
 * from the file), snapshots it and draws the screen. It then alternates EditOneField, which edits
 * the current field and leaves the ending key in key, with AfterField, which turns that key into a
 * click, a notation step or a move to another field. Esc from any field ends the loop, and Enter
 * on the exit field is turned into Esc. On leaving, a changed buffer is offered for saving, as a
 * new record or over the one read; the two menu actions wrap this with a full-file check or a
 * printer chosen from a temporary index.
 */
#include "setup/screens/printer_editor.h"

#include "catalogue/catalogue_edit.h"
#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "fieldedit/field_editor.h"
#include "fieldedit/field_line.h"
#include "setup/screens/code_field.h"
#include "setup/screens/config_menu.h"
#include "setup/screens/printer_editor_screen.h"
#include "setup/screens/printer_picker.h"
#include "storage/btree.h"
#include "storage/fileaccess.h"
#include "tui/keyreader.h"
#include "tui/messagebox.h"
#include "tui/toolkit.h"

namespace setup::screens {

using namespace catalogue;

namespace {

using namespace tui;

constexpr Colours kEditing{14, 4, 15, 0, 15, 0};
constexpr Colours kPortHighlight{15, 4, 15, 4, 15, 0};
constexpr Colours kPortToggle{4, 1, 4, 1, 15, 0};
constexpr Colours kExitHighlight{15, 4, 15, 4, 15, 0};

bool IoOk() {
  return storage::io.IoOk;
}

void EditName(KeyCode& key) {
  int16_t position = 1;
  fieldedit::EditField(configState.PrinterBuffer.PrinterName,
                       {20, kValueColumn, FieldRow(kNameField), 'e', false}, position, key,
                       kEditing);
  WriteAt(kValueColumn, FieldRow(kNameField), kEditorValue,
          configState.PrinterBuffer.PrinterName.View());
}

void EditLines(KeyCode& key) {
  int16_t position = 1;
  int16_t& lines = configState.PrinterBuffer.LinesPerPage;
  fieldedit::EditNumberField(lines, {3, kValueColumn, FieldRow(kLinesField), 'n', false}, position,
                             key, kEditing);
  WriteNumberAt(kValueColumn, FieldRow(kLinesField), 15, 1, 15, 1, 0, 7, lines, 3);
}

bool EndsPortField(KeyCode key) {
  return key == KeyEsc || key == KeyEnter || key == KeyUp || key == KeyDown || key == KeyTab ||
         (key >= KeyF1 && key <= KeyF10);
}

// The port is never typed: only F2 changes it, stepping through port values, and any other key
// that doesn't end the field is read and ignored.
void EditPort(KeyCode& key) {
  uint8_t& port = configState.PrinterBuffer.PrinterPort;
  WriteAt(39, FieldRow(kPortField), kPortToggle, "<F2> Toggle");
  key = KeyNone;
  DrawPortLabel(kPortHighlight);
  while (!EndsPortField(key)) {
    ReadKeyCode(key);
    if (key == KeyF2) {
      // A port value from elsewhere that names no port starts again at Lpt1.
      port = port < kGeneric ? static_cast<uint8_t>(port + 1) : static_cast<uint8_t>(kLpt1);
      DrawPortLabel(kPortHighlight);
      SoundCue(7);
    }
  }
  // Enter leaves the port like Down, moving to the next field.
  if (key == KeyEnter) key = KeyDown;
  DrawPortLabel(kEditorValue);
  // The port is not a code field, so this blanks the hint the port wrote for itself.
  DrawToggleHint(kPortField);
}

void EditCode(int field, KeyCode& key) {
  // Slots are 1-based: field 4 is slot 1, field 9 is slot 6.
  const int slot = field - kFirstCodeField + 1;
  EditCodeField(slot, kValueColumn, FieldRow(field), key);
  WriteAt(kValueColumn, FieldRow(field), kEditorValue, configState.PrinterBuffer.Code(slot).View());
}

void EditExit(KeyCode& key) {
  const int row = FieldRow(kExitField);
  WriteAt(kValueColumn, row, kExitHighlight, "Exit Config Menu");
  ReadKeyCode(key);
  // Turning Enter into Esc ends EditPrinter's loop; any other key goes to AfterField, so Down from
  // here wraps to the name field.
  if (key == KeyEnter) key = KeyEsc;
  WriteAt(kValueColumn, row, kEditorValue, "Exit Config Menu");
}

void EditOneField(int field, KeyCode& key) {
  if (field == kNameField) {
    EditName(key);
  } else if (field == kLinesField) {
    EditLines(key);
  } else if (field == kPortField) {
    EditPort(key);
  } else if (IsCodeField(field)) {
    EditCode(field, key);
  } else {
    EditExit(key);
  }
}

void StepNotation(int field) {
  const int slot = field - kFirstCodeField + 1;
  // CodeModes is 0-based, so slot 1's notation sits at index 0.
  uint8_t& notation = configState.PrinterBuffer.CodeModes[static_cast<size_t>(slot - 1)];
  // Past Ascii, and from any value that names no notation, back to Numeric.
  const uint8_t next = notation >= kNumeric && notation < kAscii
                           ? static_cast<uint8_t>(notation + 1)
                           : static_cast<uint8_t>(kNumeric);
  // A notation too narrow for the code would cut it when the field is entered.
  if (!NotationHolds(next, configState.Derived(slot))) {
    // The notation is left as it was, and the refusal is heard as the field-full beep.
    fieldedit::FieldFullBeep();
    return;
  }
  notation = next;
  DrawNotationLabels();
  SoundCue(7);
}

// The step after every field: clicks, notation switches, moving on.
void AfterField(int& field, KeyCode key) {
  // Other keys, such as Tab, leave field as it is, so the same field is edited again on the next
  // pass.
  if (key == KeyUp || key == KeyDown || key == KeyEnter) SoundCue(1);
  // F2 on a code field changes that slot's notation without leaving the field.
  if (key == KeyF2 && IsCodeField(field)) StepNotation(field);
  // Down from the exit field (10) wraps to the name field (1); Up from the name field wraps to the
  // exit field.
  if (key == KeyDown || key == KeyEnter) field = field == kExitField ? kNameField : field + 1;
  if (key == KeyUp) field = field == kNameField ? kExitField : field - 1;
  DrawToggleHint(field);
}

void OfferToSave(int16_t record, const PrinterRecord& before) {
  // Encoded forms are compared, so an unchanged printer returns at once without a question.
  if (EncodePrinterRecord(before) == EncodePrinterRecord(configState.PrinterBuffer)) return;
  KeyCode answer = KeyNone;
  // For record 0 the question is whether to save the new codes; otherwise it says the codes were
  // modified.
  ShowMessageBox(record == 0 ? message::kSavePrinterCodes : message::kCodesModified, kBoxQuestion,
                 20, 3, answer);
  if (answer != AnswerYes) return;
  if (record == 0) {
    AddPrinterRecord();
  } else {
    WritePrinterRecord(record);
  }
}

}  // namespace

void EditPrinter(int16_t record, KeyCode& key) {
  ClearEditorScreen();
  if (record == 0) {
    ResetPrinterRecord();
  } else {
    ReadPrinterRecord(record);
    // A failed read returns before anything is drawn, with key cleared.
    if (!IoOk()) {
      key = KeyNone;
      return;
    }
  }
  // Derived before the snapshot so that before already holds the bytes that editing re-derives
  // from the texts, and an unedited printer compares equal.
  DeriveCodeBytes();
  // Everything the change test compares: the reserved words are never edited.
  const PrinterRecord before = configState.PrinterBuffer;
  DrawEditorScreen();

  key = KeyNone;
  int field = kNameField;
  while (key != KeyEsc) {
    EditOneField(field, key);
    AfterField(field, key);
  }
  // Saving is offered after Esc, whichever field it came from.
  OfferToSave(record, before);
  key = KeyNone;
}

void AddPrinterAction(KeyCode& key) {
  // A printer typed in that cannot be stored would be lost: said before the
  // editor opens, where the record file would otherwise fail as a full disk.
  if (storage::RecordFileFull(configFile.ConfigFile)) {
    ShowMessageWithReason(message::kCatalogueFull,
                          "It holds " + std::to_string(kMostPrinters) +
                              " printers, the most it can. Delete one first.",
                          20, 3);
    key = KeyNone;
    return;
  }
  EditPrinter(0, key);
  // The editor cleared the whole screen, so the menu screen is drawn again; after a failure it is
  // not, and the menu loop stops on RunAbandoned.
  if (IoOk()) DrawSetupScreen();
}

void EditPrinterAction(KeyCode& key) {
  storage::IndexFile index;
  // A fresh index on the temporary path with 20-character keys, the width of a printer name.
  storage::CreateIndex(index, TemporaryIndexPath(), 20, 1);
  if (IoOk()) {
    Text20 name;
    int16_t record = 0;
    ChoosePrinter(index, name, record, key);
    // Record 0 means the list was left with Esc or had no printers, so there is nothing to edit.
    if (record != 0 && IoOk()) EditPrinter(record, key);
    if (IoOk()) storage::CloseIndex(index);
    if (IoOk()) DrawSetupScreen();
  }
  // Always KeyNone on return, so the menu reads a fresh key.
  key = KeyNone;
}

}  // namespace setup::screens
