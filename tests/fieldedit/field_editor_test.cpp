/*
 * Tests EditField and EditNumberField on the simulated machine. Each test scripts keys or typed
 * text into SimMachine and runs the editor on one field at kCol, kRow. It then checks the stored
 * text, the screen bytes, the final cursor position, the ending key and the beeps. Table-driven
 * tests reinstall the sim and reinitialise the toolkit for each case, so queued keys and recorded
 * tones don't carry over. Edit copies the text into a CountedString<80>, runs the editor and
 * copies the result back, leaving the final cursor in position.
 */
#include "fieldedit/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "tests/fieldedit/typing.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace fieldedit {
namespace {

using namespace typing;
using platform::sim::SimMachine;

// The tests show blank padding drawn with attribute 14 on 4 and, with DisplayKind 3, the cursor
// cell drawn with 15 on 0.
constexpr tui::Colours kEditColours{14, 4, 15, 0, 15, 0};
constexpr int kCol = 30;
constexpr int kRow = 13;

class FieldEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = &SimMachine::Install();
    tui::InitToolkit();
    InitFieldEditor();
  }

  // Edits text in a field of width at (kCol, kRow); returns the ending key.
  tui::KeyCode Edit(std::string& text, int width, char mode = 'e', bool chained = false,
                    int16_t start = 1) {
    platform::CountedString<80> field(text);
    // The editor updates position in place; tests read it back as the cursor's final cell.
    position = start;
    tui::KeyCode key = tui::KeyNone;
    EditField(field, FieldShape{width, kCol, kRow, mode, chained}, position, key, kEditColours);
    text = field.Str();
    return key;
  }

  // Both ends inclusive: width 5 at column 30 reads columns 30 to 34.
  std::string Screen(int width) const { return sim->RowBytes(kRow, kCol, kCol + width - 1); }
  int BeepCount() const {
    int n = 0;
    // Each beep is a 200 Hz tone then a 170 Hz tone, so counting only 200 Hz tones counts each
    // beep once.
    for (const auto& t : sim->Tones()) n += t.hz == 200 ? 1 : 0;
    return n;
  }

  SimMachine* sim = nullptr;
  int16_t position = 1;
};

TEST_F(FieldEditorTest, TypingTheLastCellBeepsAndKeepsTheCursorThere) {
  std::string text(20, ' ');
  // Twenty letters fill a 20-cell field. T lands in the last cell and beeps; the cursor stays
  // there, so Z replaces T and beeps again, giving two beeps.
  Type(*sim, "ABCDEFGHIJKLMNOPQRST");
  sim->Pause(300);  // the beep takes 190 ms; keys typed meanwhile would be waiting
  Type(*sim, "Z");
  Press(*sim, {kEsc});
  EXPECT_EQ(Edit(text, 20), tui::KeyEsc);
  EXPECT_EQ(text, "ABCDEFGHIJKLMNOPQRSZ");
  EXPECT_EQ(Screen(20), text);
  EXPECT_EQ(position, 20);
  EXPECT_EQ(BeepCount(), 2);
  // The beep: 200 Hz for 100 ms, then 170 Hz for 90 ms, whatever SoundOn says.
  ASSERT_GE(sim->Tones().size(), 2u);
  EXPECT_EQ(sim->Tones()[0].ms, 100u);
  EXPECT_EQ(sim->Tones()[1].hz, 170);
  EXPECT_EQ(sim->Tones()[1].ms, 90u);
  // The beep plays although SoundOn is 0.
  EXPECT_EQ(tui::toolkit.SoundOn, 0);
}

TEST_F(FieldEditorTest, CodePageLettersAreStoredAndUntypableCharactersBeep) {
  // é (82h) and ß (E1h) as the terminal types them; upper-casing leaves them.
  std::string text(6, ' ');
  Type(*sim, "Caf\x82 \xE1");
  Press(*sim, {kEsc});
  EXPECT_EQ(Edit(text, 8, 'u'), tui::KeyEsc);
  // Width 8 on six characters leaves two padding blanks.
  EXPECT_EQ(text, "CAF\x82 \xE1  ");
  EXPECT_EQ(BeepCount(), 0);

  std::string refused = "AB";
  // Each beep takes 190 ms: the keys after it come later, not typed ahead.
  Press(*sim, {{0, platform::kScanUntypable}});
  sim->Pause(300);
  // Right moves to cell 2 before the second refused key, so the final position is 2.
  Press(*sim, {kRight, {0, platform::kScanUntypable}});
  sim->Pause(300);
  Press(*sim, {kEsc});
  EXPECT_EQ(Edit(refused, 4), tui::KeyEsc);
  EXPECT_EQ(refused, "AB  ");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(BeepCount(), 2);
}

TEST_F(FieldEditorTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string text;
    int width;
    char mode;
    std::vector<Key> keys;
    std::string chars;  // typed after the keys
    std::string want;
    int16_t want_pos;
  } cases[] = {
      {"insert drops the last", "ABCDE", 5, 'e', {kIns, kRight, kRight}, "x", "ABxCD", 4},
      {"overwrite", "ABCDE", 5, 'e', {kRight}, "xy", "AxyDE", 4},
      {"backspace blanks without moving the rest",
       "ABCDE",
       5,
       'e',
       {kRight, kRight, kBackspace},
       "",
       "A CDE",
       2},
      {"backspace at the first cell", "ABCDE", 5, 'e', {kBackspace}, "", "ABCDE", 1},
      {"delete pulls the rest left", "ABCDE", 5, 'e', {kRight, kDel}, "", "ACDE ", 2},
      {"delete on the last cell", "ABCDE", 5, 'e', {kEnd, kDel}, "", "ABCD ", 5},
      {"end goes to the last cell", "AB", 10, 'e', {kEnd}, "", "AB        ", 10},
      {"home", "ABCDE", 5, 'e', {kEnd, kHome}, "", "ABCDE", 1},
      {"left stops at the first cell", "ABCDE", 5, 'e', {kRight, kLeft, kLeft}, "", "ABCDE", 1},
      {"right stops at the last cell", "AB", 3, 'e', {kRight, kRight, kRight}, "", "AB ", 3},
      {"ctrl-y blanks the field", "ABCDE", 5, 'e', {kEnd, kCtrlY}, "", "     ", 1},
      {"digits only", "", 4, 'n', {}, "1a.2", "12  ", 3},
      {"digits and the point", "", 4, 'r', {}, "1a.2", "1.2 ", 4},
      {"upper case", "", 4, 'u', {}, "ab}", "AB} ", 4},
      {"as typed", "", 4, 'e', {}, "ab}", "ab} ", 4},
      {"word right, right", "AB CD", 10, 'e', {kCtrlRight, kCtrlRight}, "", "AB CD     ", 7},
      {"word right", "AB CD", 10, 'e', {kCtrlRight}, "", "AB CD     ", 4},
      {"word left from inside a word",
       "AB CD",
       10,
       'e',
       {kEnd, kHome, kCtrlRight, kRight, kCtrlLeft},
       "",
       "AB CD     ",
       4},
      {"word left from a word's start",
       "AB CD",
       10,
       'e',
       {kCtrlRight, kCtrlLeft},
       "",
       "AB CD     ",
       1},
      {"word left from blanks", "AB CD", 10, 'e', {kEnd, kCtrlLeft}, "", "AB CD     ", 4},
      {"word right in a blank field", "", 6, 'e', {kRight, kCtrlRight}, "", "      ", 2},
      {"word right past the last word", "ABCDEFGH", 8, 'e', {kCtrlRight}, "", "ABCDEFGH", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh sim for each case, so keys and tones from earlier cases don't carry over.
    sim = &SimMachine::Install();
    tui::InitToolkit();
    // Keys are queued first, then the characters, then Esc to end the edit.
    for (Key k : c.keys) Press(*sim, {k});
    Type(*sim, c.chars);
    Press(*sim, {kEsc});
    std::string text = c.text;
    EXPECT_EQ(Edit(text, c.width, c.mode), tui::KeyEsc);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(Screen(c.width), c.want);
    EXPECT_EQ(position, c.want_pos);
  }
}

TEST_F(FieldEditorTest, EndingKeysKeepTheChangesAndGoBack) {
  struct Case {
    Key key;
    tui::KeyCode want;
  } cases[] = {{kEsc, tui::KeyEsc},      {kF2, tui::KeyF2},       {kF10, tui::KeyF10},
               {kTab, tui::KeyTab},      {kCtrlC, tui::KeyCtrlC}, {kUp, tui::KeyUp},
               {kDown, tui::KeyDown},    {kPgUp, tui::KeyPgUp},   {kPgDn, tui::KeyPgDn},
               {{0, 0x2D}, tui::KeyAltX}};
  for (const Case& c : cases) {
    sim = &SimMachine::Install();
    tui::InitToolkit();
    Type(*sim, "xy");
    // {0, 0x2D} is a key with no character, which the editor returns as KeyAltX.
    Press(*sim, {c.key});
    std::string text = "ABCD";
    EXPECT_EQ(Edit(text, 4), c.want);
    EXPECT_EQ(text, "xyCD");
    // x and y overwrite cells 1 and 2, leaving the cursor at 3 for every ending key except Enter.
    EXPECT_EQ(position, 3);
    EXPECT_TRUE(sim->ScriptEmpty());
  }
  // Enter ends the edit at the first cell.
  std::string text = "ABCD";
  // This runs on the last case's sim.
  Type(*sim, "x");
  Press(*sim, {kEnter});
  EXPECT_EQ(Edit(text, 4), tui::KeyEnter);
  EXPECT_EQ(position, 1);
}

TEST_F(FieldEditorTest, ChainedFieldsHandOverAtTheirEdges) {
  std::string text = "ABC";
  Press(*sim, {kLeft, kLeft});
  // Left from cell 2 reaches cell 1; a second Left at a chained field's first cell hands over with
  // KeyPrevField.
  EXPECT_EQ(Edit(text, 3, 'e', true, 2), KeyPrevField);
  EXPECT_EQ(position, 1);

  Press(*sim, {kRight, kRight, kRight});
  EXPECT_EQ(Edit(text, 3, 'e', true, 1), tui::KeyTab);
  EXPECT_EQ(position, 3);

  Type(*sim, "xy");
  // From cell 2, x and y fill the last two cells. Typing the last cell beeps once, and the chained
  // field ends itself with KeyEnter.
  EXPECT_EQ(Edit(text, 3, 'e', true, 2), tui::KeyEnter);
  EXPECT_EQ(text, "Axy");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(BeepCount(), 1);

  // An unchained field starts at the first cell whatever the position says.
  Type(*sim, "z");
  Press(*sim, {kEsc});
  // Start 3 is ignored, so z overwrites cell 1.
  EXPECT_EQ(Edit(text, 3, 'e', false, 3), tui::KeyEsc);
  EXPECT_EQ(text, "zxy");
}

TEST_F(FieldEditorTest, OnlyTheLastOfARunOfWaitingKeysActs) {
  std::string text = "....";
  sim->Pause(50);
  // After the pause, the three letters are all waiting together; only c acts, at cell 1.
  sim->TypeText("abc");  // all three waiting at once
  Press(*sim, {kEsc});
  Edit(text, 4);
  EXPECT_EQ(text, "c...");
  // A waiting ending key still ends the edit, unacted on.
  sim->Pause(50);
  sim->TypeText("q");
  sim->PressKey(kTab.ch, kTab.scan);
  sim->PressKey('r');
  text = "....";
  EXPECT_EQ(Edit(text, 4), tui::KeyTab);
  EXPECT_EQ(text, "....");
  EXPECT_TRUE(platform::keyboard().KeyWaiting());  // the r is left for the next reader
}

TEST_F(FieldEditorTest, ColoursAndCursorWhileEditingAndAfter) {
  // The script running dry stops the edit where it waits for a key.
  platform::CountedString<10> field("AB");
  int16_t pos = 1;
  tui::KeyCode key = tui::KeyNone;
  const FieldShape shape{5, kCol, kRow, 'e', false};
  tui::toolkit.InsertMode = 1;
  // The script running dry throws ScriptExhausted, leaving the screen as it is mid-edit for
  // inspection.
  EXPECT_THROW(EditField(field, shape, pos, key, kEditColours), platform::sim::ScriptExhausted);
  EXPECT_EQ(Screen(5), "AB   ");  // padded with blanks, not with what the storage held
  EXPECT_EQ(sim->AttrAt(kCol + 4, kRow), tui::MakeAttr(14, 4));
  EXPECT_EQ(platform::video().cursor_start, 2);  // the insert shape
  // The video cursor column is 0-based: cell 1 at kCol is kCol - 1, and after Right, cell 2 is
  // kCol.
  EXPECT_EQ(platform::video().cursor_col, kCol - 1);
  EXPECT_EQ(tui::keys.MouseSlackX, 0);

  // Ins switches to overwrite and the normal cursor; the mode outlives the field.
  tui::toolkit.DisplayKind = 3;
  Press(*sim, {kIns, kRight});
  EXPECT_THROW(EditField(field, shape, pos, key, kEditColours), platform::sim::ScriptExhausted);
  EXPECT_EQ(tui::toolkit.InsertMode, 0);
  EXPECT_EQ(platform::video().cursor_start, 6);
  EXPECT_EQ(platform::video().cursor_col, kCol);
  EXPECT_EQ(sim->AttrAt(kCol, kRow), tui::MakeAttr(15, 0));

  // At the end the cursor is hidden and the field is not redrawn.
  tui::keys.MouseSlackX = 12;
  Press(*sim, {kEsc});
  EditField(field, shape, pos, key, kEditColours);
  EXPECT_TRUE(platform::video().CursorHidden());
  EXPECT_EQ(tui::toolkit.CursorShown, 'n');
  // The field is stored padded to its width of 5.
  EXPECT_EQ(field.length, 5);
  EXPECT_EQ(tui::keys.MouseSlackX, 12);
}

TEST_F(FieldEditorTest, MouseMovesTheCursorByTheSmallestStepAndGetsItsSlackBack) {
  sim->SetMouseDriver(true, 0xFFFF, 2);
  tui::InitToolkit();
  std::string text = "ABCDE";
  sim->Pause(50);
  // One cell right moves the cursor to cell 2, so x overwrites B.
  sim->MoveMouse(319 + 8, 103, 0);  // one cell right: beyond a dead zone of 0
  Type(*sim, "x");
  Press(*sim, {kEsc});
  Edit(text, 5);
  EXPECT_EQ(text, "AxCDE");
  EXPECT_EQ(tui::keys.MouseSlackX, 12);
}

TEST_F(FieldEditorTest, NumberField) {
  struct Case {
    int16_t value;
    int width;
    std::vector<Key> keys;
    std::string shown;  // before any key
    int16_t want;
  } cases[] = {
      {66, 3, {}, "66 ", 66},
      {666, 3, {kRight, kRight, kBackspace}, "666", 6},  // 6, a blank, 6
      {66, 3, {kRight, kBackspace}, "66 ", 0},           // a blank in front
      {1234, 3, {}, "123", 123},
      {-5, 3, {}, "-5 ", 0},
      {0, 5, {kCtrlY}, "0    ", 0},
      {1, 6, {kEnd}, "1     ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    sim = &SimMachine::Install();
    tui::InitToolkit();
    for (Key k : c.keys) Press(*sim, {k});
    Press(*sim, {kEsc});
    int16_t value = c.value;
    int16_t pos = 1;
    tui::KeyCode key = tui::KeyNone;
    EditNumberField(value, FieldShape{c.width, kCol, kRow, 'e', false}, pos, key, kEditColours);
    EXPECT_EQ(value, c.want);
    if (c.keys.empty()) {
      EXPECT_EQ(Screen(c.width), c.shown);
    }
  }
  // Digits only, and a number beyond 16 bits stays at the largest.
  Type(*sim, "9a9999");
  Press(*sim, {kEsc});
  int16_t value = 0;
  int16_t pos = 1;
  tui::KeyCode key = tui::KeyNone;
  EditNumberField(value, FieldShape{6, kCol, kRow, 'e', false}, pos, key, kEditColours);
  EXPECT_EQ(value, 32767);
}

}  // namespace
}  // namespace fieldedit
