#include "setup/screens/code_field.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/config_state.h"
#include "fieldedit/field_editor.h"
#include "fieldedit/field_line.h"
#include "platform/machine.h"
#include "tui/screensave.h"
#include "tui/toolkit.h"

namespace setup::screens {

using namespace catalogue;

namespace {

using namespace tui;

constexpr char kEscCharacter = 27;
// White on red while editing on the colour display, green when done; every
// other kind white on black.
constexpr tui::Colours kEditing{15, 4, 15, 0, 15, 0};
constexpr tui::Colours kDone{2, 0, 15, 0, 15, 0};
constexpr tui::Colours kIndicator{11, 0, 11, 0, 15, 0};

// The keys that end a field, but Esc (a character of an Ascii code), Ctrl-C,
// Alt-X and Shift-Tab: only moving to another field leaves a code text.
bool EndsCodeEdit(KeyCode key) {
  switch (key) {
    case KeyEsc:
    case KeyCtrlC:
    case KeyAltX:
    case fieldedit::KeyPrevField:
      return false;
    default:
      return fieldedit::EndsFieldEdit(key);
  }
}

void DrawIndicator() {
  WriteAt(10, 24, kIndicator, toolkit.InsertMode == 1 ? "Insert On " : "Insert Off");
}

struct CodeEdit {
  const fieldedit::FieldLine& field;
  uint8_t notation;
  int pos;
};

std::string Cells(const CodeEdit& e) {
  return {e.field.text.begin(), e.field.text.end()};
}

// An edit that would make a token its notation drops or cuts (a number above
// 255, a third hex digit) is refused with the beep: what the field shows is
// what is stored.
bool RefusedAsLossy(const CodeEdit& e, std::string_view after) {
  if (LossyTokens(e.notation, after) <= LossyTokens(e.notation, Cells(e))) return false;
  fieldedit::FieldFullBeep();
  return true;
}

void TypeCode(CodeEdit& e, KeyCode key) {
  const char typed = key == KeyEsc ? kEscCharacter : keys.LastKeyChar;
  if (key == KeyChar && !NotationAccepts(e.notation, typed)) return;
  const int width = e.field.Width();
  if (e.pos > width) {
    fieldedit::FieldFullBeep();
    return;
  }
  const bool upper = e.notation == kNumeric || e.notation == kHex;
  const char stored =
      upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(typed))) : typed;
  std::string after = Cells(e);
  const auto at = static_cast<size_t>(e.pos - 1);
  if (toolkit.InsertMode == 1) {
    after.insert(at, 1, stored);
    after.resize(static_cast<size_t>(width));
  } else {
    after[at] = stored;
  }
  if (RefusedAsLossy(e, after)) return;
  if (toolkit.InsertMode == 1) {
    CursorHide();
    fieldedit::ShiftRightFrom(e.field, e.pos);
    CursorShow();
  }
  e.field.text[at] = stored;
  e.field.Draw(e.pos);
  ++e.pos;
}

void DeleteCode(CodeEdit& e) {
  const int width = e.field.Width();
  if (e.pos <= width) {
    std::string after = Cells(e);
    after.erase(static_cast<size_t>(e.pos - 1), 1);
    after.push_back(' ');
    if (RefusedAsLossy(e, after)) return;
  }
  CursorHide();
  fieldedit::DeleteAt(e.field, e.pos);
  e.pos = std::min(e.pos, width);
  CursorShow();
}

void ActOnCodeKey(CodeEdit& e, KeyCode key) {
  const int width = e.field.Width();
  switch (key) {
    case KeyChar:
      TypeCode(e, key);
      break;
    case KeyEsc:
      if (e.notation == kAscii) TypeCode(e, key);
      break;
    case KeyUntypable:
      fieldedit::FieldFullBeep();
      break;
    case KeyDel:
      DeleteCode(e);
      break;
    case KeyHome:
    case KeyEnd:
    case KeyCtrlRight:
    case KeyCtrlLeft:
      e.pos = fieldedit::JumpTo(e.field, key, e.pos);
      break;
    case KeyLeft:
      // From beyond the last cell the cursor moves to the cell before the last.
      if (e.pos > 1) {
        --e.pos;
        if (e.pos == width && e.pos > 1) --e.pos;
      }
      break;
    case KeyRight:
      if (e.pos < width) ++e.pos;
      break;
    case KeyCtrlY:
      CursorHide();
      fieldedit::BlankAll(e.field);
      e.pos = 1;
      CursorShow();
      break;
    case KeyIns:
      toolkit.InsertMode = toolkit.InsertMode == 1 ? 0 : 1;
      DrawIndicator();
      CursorShow();
      break;
    case KeyBackspace:
      if (e.pos != 1) {
        --e.pos;
        fieldedit::BlankAt(e.field, e.pos);
      }
      break;
    default:
      break;
  }
  e.field.PlaceCursor(e.pos);
}

}  // namespace

void EditCodeField(int slot, int column, int row, KeyCode& key) {
  const uint8_t notation = configState.PrinterBuffer.CodeModes[static_cast<size_t>(slot - 1)];
  const NotationConversions* conv = ConversionsFor(notation);
  if (conv == nullptr) return;
  CodeText& text = configState.PrinterBuffer.Code(slot);
  // A stored text whose bytes its notation cannot write out again (a file from
  // elsewhere) is shown as stored: its normal form would lose bytes.
  if (NotationHolds(notation, configState.Derived(slot))) {
    text = conv->fromBytes(configState.Derived(slot));
  }
  EditCodeText(text, kCodeTextWidth, column, row, notation, key);
  configState.Derived(slot) = conv->toBytes(text);
}

void EditCodeText(CodeText& text, int width, int column, int row, uint8_t notation, KeyCode& key) {
  width = std::clamp(width, 1, static_cast<int>(CodeText::Capacity()));
  SaveRow24();
  DrawIndicator();

  const int old_length = text.Size();
  std::fill(text.chars.begin() + old_length, text.chars.begin() + width, ' ');
  text.length = static_cast<uint8_t>(width);
  const fieldedit::FieldLine field{std::span<char>(text.chars).first(static_cast<size_t>(width)),
                                   column, row, kEditing};
  field.DrawAll();
  CursorShow();
  CodeEdit e{field, notation, 1};
  field.PlaceCursor(e.pos);
  key = KeyNone;

  while (!EndsCodeEdit(key)) {
    ReadKeyCode(key);
    if (fieldedit::KeystrokeWaiting()) continue;
    ActOnCodeKey(e, key);
  }

  RestoreRow24();
  CursorHide();
  text.length = static_cast<uint8_t>(width);
  const fieldedit::FieldLine done{field.text, column, row, kDone};
  done.DrawAll();
}

}  // namespace setup::screens
