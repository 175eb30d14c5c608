#include "setup/screens/code_field.h"

#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/setup/setup_fixture.h"
#include "tui/toolkit.h"

namespace setup::testing {
namespace {

using namespace typing;

constexpr int kCol = 30;
constexpr int kRow = 17;
const std::string kRow24 = "what row 24 held before the code field was entered";

class CodeFieldTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    tui::WriteAt(1, 24, 7, 1, 7, 1, 7, 1, kRow24);
  }
  tui::KeyCode EditText(CodeText& text, uint8_t notation) {
    tui::KeyCode key = tui::KeyNone;
    EditCodeText(text, kCodeTextWidth, kCol, kRow, notation, key);
    return key;
  }
  std::string Field() const { return Row(kRow, kCol, kCol + 19); }
  int Beeps() const {
    int n = 0;
    for (const auto& t : sim->Tones()) n += t.hz == 200 ? 1 : 0;
    return n;
  }
};

std::string Pad(std::string s) {
  s.resize(kCodeTextWidth, ' ');
  return s;
}

TEST_F(CodeFieldTest, EachNotationTakesItsOwnCharacters) {
  struct Case {
    uint8_t notation;
    std::vector<Key> keys;  // typed one by one
    std::string want;
  } cases[] = {
      {kNumeric, {{'2', 0}, {'a', 0}, {'7', 0}, {' ', 0}, {'-', 0}, {'6', 0}}, "27 6"},
      {kHex, {{'1', 0}, {'b', 0}, {' ', 0}, {'f', 0}, {'g', 0}}, "1B F"},
      {kAscii, {{'a', 0}, {'B', 0}, kEsc, {'~', 0}}, "aB\x1b"},  // ~ is no key at all
      {kNumeric, {{'1', 0}, kEsc, {'2', 0}}, "12"},              // Esc neither types nor ends
      {kHex, {{'1', 0}, kEsc, kCtrlC, {0, 0x2D}, {'2', 0}}, "12"},
  };
  for (const Case& c : cases) {
    Restart();
    for (Key k : c.keys) Press({k});
    Press({kEnter});
    CodeText text = Padded20("");
    EXPECT_EQ(EditText(text, c.notation), tui::KeyEnter);
    EXPECT_EQ(text.Str(), Pad(c.want)) << int(c.notation);
    EXPECT_EQ(Field(), Pad(c.want));
  }
}

TEST_F(CodeFieldTest, EndingKeys) {
  for (Key k : {kEnter, kUp, kDown, kPgUp, kPgDn, kTab, kF1, kF2, kF10}) {
    Restart();
    Press({k});
    CodeText text = Padded20("");
    const tui::KeyCode key = EditText(text, kAscii);
    EXPECT_NE(key, tui::KeyNone);
    EXPECT_TRUE(sim->ScriptEmpty());
  }
}

TEST_F(CodeFieldTest, TheTwentiethCharacterParksTheCursorWithoutABeep) {
  CodeText text = Padded20("");
  Type("ABCDEFGHIJKLMNOPQRST");
  UntilIdle([&] { EditText(text, kAscii); });
  EXPECT_EQ(Beeps(), 0);
  EXPECT_EQ(platform::video().cursor_col, kCol + 19 - 1);

  Restart();
  text = Padded20("");
  Type("ABCDEFGHIJKLMNOPQRST");
  Type("U");
  sim->Pause(300);
  Press({kLeft});  // from beyond the last cell to the cell before the last
  Type("x");
  Press({kEnter});
  EditText(text, kAscii);
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(text.Str(), "ABCDEFGHIJKLMNOPQRxT");
}

// The editing keys follow the field editor. A keystroke that would make a
// token its notation drops (a number above 255) or cuts (a third hex digit) is
// refused with the beep, so that the field shows what is stored.
TEST_F(CodeFieldTest, EditingKeysFollowTheFieldEditorAndRefuseWhatWouldLoseAByte) {
  struct Case {
    uint8_t notation;
    std::string text;
    std::vector<Key> keys;
    std::string typed;
    std::string want;
    int beeps;
  } cases[] = {
      {kNumeric, "27 69", {kIns, kHome}, "1 ", "1 27 69", 0},
      {kNumeric, "27 69", {kEnd, kBackspace, kHome, kDel}, "", "7 69", 0},
      {kNumeric, "27 69", {kCtrlRight}, "1", "27 19", 0},
      {kNumeric, "27 69", {kCtrlRight, kRight, kCtrlLeft}, "3", "27 39", 0},
      {kNumeric, "27 69", {kCtrlY}, "5", "5", 0},
      {kNumeric, "", {}, "27 38 100 64 300", "27 38 100 64 30", 1},
      {kNumeric, "", {}, "255 256", "255 25", 1},
      {kHex, "", {}, "1b 4F5", "1B 4F", 1},
      {kNumeric, "12 34", {kRight, kRight, kDel}, "", "12 34", 1},  // Del would join 1234
      {kNumeric, "12 34", {kRight, kRight}, "5", "12 34", 1},       // so would a digit
      {kHex, "1B 45", {kIns, kRight, kRight}, "C", "1B 45", 1},     // inserted: 1BC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " + " + c.typed);
    Restart();
    tui::toolkit.InsertMode = 0;
    for (Key k : c.keys) Press({k});
    Type(c.typed);
    Press({kTab});
    CodeText text = Padded20(c.text);
    EXPECT_EQ(EditText(text, c.notation), tui::KeyTab);
    EXPECT_EQ(text.Str(), Pad(c.want));
    EXPECT_EQ(Field(), Pad(c.want));
    EXPECT_EQ(Beeps(), c.beeps);
  }
}

TEST_F(CodeFieldTest, IndicatorColoursAndRow24) {
  CodeText text = Padded20("AB");
  UntilIdle([&] { EditText(text, kAscii); });
  EXPECT_EQ(Row(24, 10, 19), "Insert Off");
  EXPECT_EQ(sim->AttrAt(10, 24), tui::MakeAttr(11, 0));
  EXPECT_EQ(sim->AttrAt(kCol, kRow), tui::MakeAttr(15, 4));
  EXPECT_EQ(platform::video().cursor_start, 6);

  // Ins rewrites the indicator; the cursor keeps its normal shape.
  Restart();
  tui::WriteAt(1, 24, 7, 1, 7, 1, 7, 1, kRow24);
  tui::toolkit.DisplayKind = 3;
  Press({kIns});
  UntilIdle([&] { EditText(text, kAscii); });
  EXPECT_EQ(Row(24, 10, 19), "Insert On ");
  EXPECT_EQ(sim->AttrAt(10, 24), tui::MakeAttr(15, 0));
  EXPECT_EQ(sim->AttrAt(kCol, kRow), tui::MakeAttr(15, 0));
  EXPECT_EQ(platform::video().cursor_start, 6);
  EXPECT_EQ(tui::toolkit.InsertMode, 1);

  // Leaving puts row 24 back and draws the text green on black.
  Restart();
  tui::WriteAt(1, 24, 7, 1, 7, 1, 7, 1, kRow24);
  const std::string row24 = Row(24);
  Press({kDown});
  EditText(text, kAscii);
  EXPECT_EQ(Row(24), row24);
  EXPECT_EQ(sim->AttrAt(10, 24), tui::MakeAttr(7, 1));
  EXPECT_EQ(sim->AttrAt(kCol + 19, kRow), tui::MakeAttr(2, 0));
  EXPECT_EQ(platform::console().Attr(), tui::MakeAttr(2, 0));
  EXPECT_TRUE(platform::video().CursorHidden());
}

TEST_F(CodeFieldTest, AFieldIsShownInTheNormalFormOfItsNotation) {
  PrinterRecord& p = configState.PrinterBuffer;
  p = NewPrinterRecord();
  p.CodeModes[0] = kNumeric;
  p.Code(1) = Padded20("27  069");  // not in normal form
  p.CodeModes[1] = 0;               // no notation at all
  p.Code(2) = Padded20("as stored");
  configState.Derived(2) = CodeBytes("kept");
  DeriveCodeBytes();
  EXPECT_EQ(configState.Derived(1).Str(),
            "\x1b"
            "E");
  EXPECT_EQ(configState.Derived(2).Str(), "kept");

  UntilIdle([&] {
    tui::KeyCode key = tui::KeyNone;
    EditCodeField(1, kCol, kRow, key);
  });
  EXPECT_EQ(Field(), Pad("27 69 "));
  EXPECT_EQ(p.Code(1).Str(), Pad("27 69 "));

  // The bytes follow the text as soon as the field is left.
  Press({kHome});
  Type("3");
  Press({kDown});
  tui::KeyCode key = tui::KeyNone;
  EditCodeField(1, kCol, kRow, key);
  EXPECT_EQ(key, tui::KeyDown);
  EXPECT_EQ(p.Code(1).Str(), Pad("37 69 "));
  EXPECT_EQ(configState.Derived(1).Str(), "%E");

  // A slot without a notation is left alone, and so is the key.
  key = tui::KeyUp;
  EditCodeField(2, kCol, kRow, key);
  EXPECT_EQ(key, tui::KeyUp);
  EXPECT_EQ(p.Code(2).Str(), Pad("as stored"));
  EXPECT_EQ(configState.Derived(2).Str(), "kept");
}

}  // namespace
}  // namespace setup::testing
