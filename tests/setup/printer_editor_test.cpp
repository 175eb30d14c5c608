/*
 * Tests for the printer editor and Add New Printer, run on a simulated machine against a catalogue
 * written before each run. Each case queues keys, opens a fresh config run with Open, then either
 * runs the editor to completion with Edit or stops it when the keys run out with EditUntilIdle, so
 * that screen rows, colours and tones can be read mid-edit. Results are checked in three places:
 * the screen, the records of movie.cfg decoded through Stored, and the lines of fbprint.cfg after
 * ShutdownWriteBack. The fixture's two printers sit in records 2 and 3.
 */
#include "setup/screens/printer_editor.h"

#include <string>
#include <vector>

#include "catalogue/catalogue_edit.h"
#include "setup/screens/config_run.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

using namespace typing;

// The first column of every field's value; Value reads from here.
constexpr int kValueCol = 30;

// Printer names and code texts are stored as 20-character fields, so expected texts are padded, or
// cut, to that width before comparing.
std::string Pad(std::string s) {
  s.resize(20, ' ');
  return s;
}

class PrinterEditorTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    WriteCatalogue({MakePrinter("Dotmatrix", 66, kLpt1),
                    MakePrinter("Laser", 60, kLpt1, {{1, kNumeric, {27, 69}}})});
  }
  // A fresh run on the catalogue with the editor open on record after keys.
  void Open() {
    Restart();
    OpenConfigRun();
    ASSERT_FALSE(RunAbandoned());
  }
  // Keeps the keys unread, so the editor's screen can be read while it is still open and waiting
  // for more.
  void EditUntilIdle(int16_t record, std::initializer_list<Key> keys) {
    Open();
    Press(keys);
    UntilIdle([record] { EditPrinter(record, menu.Key); });
  }
  // Runs the editor to the end: every queued key must be used, and the key left in menu.Key must
  // be cleared.
  void Edit(int16_t record, std::initializer_list<Key> keys) {
    Open();
    Press(keys);
    EditPrinter(record, menu.Key);
    EXPECT_TRUE(sim->ScriptEmpty());
    EXPECT_EQ(menu.Key, tui::KeyNone);
  }
  std::string Value(int row, int width = 20) const {
    return Row(row, kValueCol, kValueCol + width - 1);
  }
  // A record shorter than RecordBytes leaves its tail zero before decoding.
  PrinterRecord Stored(int n) const {
    const Bytes r = ConfigRecord(n);
    RecordBytes raw{};
    std::copy(r.begin(), r.end(), raw.begin());
    return DecodePrinterRecord(raw);
  }
};

TEST_F(PrinterEditorTest, AddingAPrinterOnLpt2WithStartBoldInNumeric) {
  Open();
  Type("Star NX-10");
  Press({kDown});
  Type("72");
  Press({kDown, kF2, kDown, kDown, kDown, kF2});
  Type("27 69");
  Press({kUp, kUp, kUp, kEsc, kEnter});  // leave from the port; Enter answers Yes
  AddPrinterAction(menu.Key);
  EXPECT_TRUE(sim->ScriptEmpty());
  // Two printers plus the new one, and the two records ahead of them, give five records.
  ASSERT_EQ(FileBytes("movie.cfg").size(), 5u * kConfigRecordLength);
  const PrinterRecord p = Stored(4);
  EXPECT_EQ(p.PrinterName.Str(), Pad("Star NX-10"));
  EXPECT_EQ(p.LinesPerPage, 72);
  EXPECT_EQ(p.PrinterPort, kLpt2);
  // Only slot 3 differs, because F2 was pressed once there; every other slot keeps the mode a new
  // printer starts with.
  EXPECT_EQ(p.CodeModes, (std::array<uint8_t, 6>{3, 3, 1, 3, 3, 3}));
  EXPECT_EQ(p.Code(3).Str(), Pad("27 69"));
  EXPECT_EQ(p.Code(1).Str(), Pad(""));
  EXPECT_EQ(Row(7, 5, 23), " Select Printer    ");  // back on the set-up screen

  // Adding does not make it the default printer.
  ShutdownWriteBack();
  // The first export line is the default printer's name, which stays Dotmatrix.
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg"))[0], Pad("Dotmatrix"));
}

// With 32765 printers no record is left: Add New Printer says so in a box
// before the editor opens, and the run leaves movie.cfg as it was.
TEST_F(PrinterEditorTest, AFullCatalogueSaysSoBeforeTheEditorOpens) {
  WriteCatalogue(std::vector<PrinterRecord>(kMostPrinters, MakePrinter("Laser", 60, kLpt1)));
  const Bytes before = FileBytes("movie.cfg");
  // The catalogue holds two more records than printers, so 32765 printers fill 32767 records.
  ASSERT_EQ(before.size(), 32767u * kConfigRecordLength);
  Open();
  UntilIdle([] { AddPrinterAction(menu.Key); });
  EXPECT_EQ(Row(5, 24, 40), "Catalogue Full...");
  EXPECT_EQ(Row(7, 24, 37), "It holds 32765");
  EXPECT_EQ(Row(8, 24, 36), "printers, the");
  EXPECT_EQ(Row(10, 24, 40), "Delete one first.");
  EXPECT_NE(Row(13, 10, 24), "   Printer Name") << "the editor opened";

  // A second run answers the box with Enter and shows that the action then returns with no key
  // left and no file change.
  Open();
  Press({kEnter});
  AddPrinterAction(menu.Key);
  EXPECT_TRUE(sim->ScriptEmpty());
  EXPECT_EQ(menu.Key, tui::KeyNone);
  ShutdownWriteBack();
  EXPECT_EQ(FileBytes("movie.cfg"), before);
}

TEST_F(PrinterEditorTest, LeavingWithoutAChangeAsksNothing) {
  const Bytes before = FileBytes("movie.cfg");
  // Record 0 leaves by Esc, record 3 by going down and back up through every field, and record 2
  // by Up, which wraps to Exit.
  Edit(0, {kEsc});
  Edit(3, {kDown, kDown, kDown, kDown, kUp, kUp, kUp, kUp, kEsc});
  Edit(2, {kUp, kEnter});  // Enter on Exit leaves like Esc
  EXPECT_EQ(FileBytes("movie.cfg"), before);
}

TEST_F(PrinterEditorTest, TheSaveQuestionForAChangedPrinter) {
  // X overtypes the first letter of the name; the question for Laser, which has a code, differs
  // from the one shown for record 0.
  EditUntilIdle(3, {{'X', 0}, kEsc});
  EXPECT_EQ(Row(5, 25, 37), "Control Codes");
  EXPECT_EQ(Row(6, 23, 40), "Have Been Modified");
  EditUntilIdle(0, {{'X', 0}, kEsc});
  EXPECT_EQ(Row(6, 25, 36), "Save Printer");

  const Bytes before = FileBytes("movie.cfg");
  Edit(3, {{'X', 0}, kEsc, {'n', 0}});
  EXPECT_EQ(FileBytes("movie.cfg"), before);

  // Renaming the default printer changes its record, not the header's name.
  Edit(2, {{'X', 0}, kEsc, {'y', 0}});
  EXPECT_EQ(Stored(2).PrinterName.Str(), Pad("Xotmatrix"));
  // Record 1 is compared byte for byte with the file as it was before the edit.
  EXPECT_EQ(ConfigRecord(1),
            Bytes(before.begin() + kConfigRecordLength, before.begin() + 2 * kConfigRecordLength));
  ShutdownWriteBack();
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg"))[0], Pad("Dotmatrix"));
}

TEST_F(PrinterEditorTest, F2ShowsACodeInTheNextNotationAtOnce) {
  struct Case {
    std::initializer_list<Key> keys;
    std::string text;
    std::string label;
  } cases[] = {
      {{kDown, kDown, kDown}, "27 69 ", "Numeric"},
      {{kDown, kDown, kDown, kF2}, "1B 45 ", "Hex    "},
      {{kDown, kDown, kDown, kF2, kF2},
       "\x1b"
       "E",
       "Ascii  "},
      {{kDown, kDown, kDown, kF2, kF2, kF2}, "27 69 ", "Numeric"},
  };
  // Laser's first code is numeric 27 69, and F2 cycles Numeric, Hex, Ascii, then back to Numeric;
  // the numeric and hex forms end in a separating space.
  for (const Case& c : cases) {
    EditUntilIdle(3, c.keys);
    EXPECT_EQ(Value(17), Pad(c.text));
    EXPECT_EQ(Row(17, 57, 63), c.label);
    EXPECT_EQ(Row(15, 39, 49), "<F2> Toggle");
  }
  // F2 elsewhere changes nothing but the port.
  EditUntilIdle(3, {kF2, kDown, kF2, kUp, kUp, kF2});
  // Name, lines and Exit were visited, and F2 on them left every value as it was; the F2 hint
  // shows only on code fields.
  EXPECT_EQ(Value(13), Pad("Laser"));
  EXPECT_EQ(Value(14, 3), "60 ");
  EXPECT_EQ(Row(15, 39, 49), std::string(11, ' '));
  EXPECT_EQ(sim->AttrAt(kValueCol, 23), tui::MakeAttr(15, 4));  // Exit is current
}

TEST_F(PrinterEditorTest, MovingThroughTheFields) {
  // The name and lines fields are typed into, so they use the editing colours; the port, the codes
  // and Exit use the highlight colours instead.
  const tui::Colours editing{14, 4, 15, 0, 15, 0};
  struct Case {
    std::initializer_list<Key> keys;
    int row;  // of the field left current
  } cases[] = {
      {{}, 13},
      {{kUp}, 23},
      {{kUp, kDown}, 13},
      {{kEnter}, 14},
      {{kUp, {'x', 0}}, 23},
      {{kDown, kDown, kTab}, 15},
      {{kDown, kDown, kEnter}, 17},
      {{kUp, kUp}, 22},
      {{kDown, kDown, kDown, kTab}, 17},
  };
  // Rows are 13 name, 14 lines, 15 port, 17 to 22 codes and 23 Exit; Tab stays on the port and on
  // a code, while Enter moves on from them.
  for (const Case& c : cases) {
    EditUntilIdle(2, c.keys);
    const uint8_t attr = sim->AttrAt(kValueCol, c.row);
    if (c.row == 13 || c.row == 14) {
      EXPECT_EQ(attr, tui::MakeAttr(editing.fg1, editing.bg1)) << c.row;
    } else {
      EXPECT_EQ(attr, tui::MakeAttr(15, 4)) << c.row;  // port, code and exit highlight
    }
  }
}

TEST_F(PrinterEditorTest, ThePortStepsThroughItsThreeValues) {
  const std::string labels[] = {"Lpt1   ", "Lpt2   ", "Generic", "Lpt1   "};
  // After three presses the port is back at Lpt1.
  for (int presses = 0; presses < 4; ++presses) {
    Open();
    Press({kDown, kDown});
    for (int i = 0; i < presses; ++i) Press({kF2});
    UntilIdle([] { EditPrinter(2, menu.Key); });
    EXPECT_EQ(Value(15, 7), labels[presses]);
  }
}

TEST_F(PrinterEditorTest, EscInsideACodeField) {
  // Numeric ignores it; Ascii types the ESC character. Neither leaves.
  Edit(3, {kDown, kDown, kDown, kEsc, kDown, kEsc, kUp, kUp, kUp, kUp, kEsc, {'y', 0}});
  // Code 1 comes back in its normal form with a trailing space, because the field was entered;
  // code 2 holds the lone ESC character.
  const PrinterRecord p = Stored(3);
  EXPECT_EQ(p.Code(1).Str(), Pad("27 69 "));
  EXPECT_EQ(p.Code(2).Str(), Pad("\x1b"));
}

TEST_F(PrinterEditorTest, ATextNotInNormalFormCountsAsAChangeOnceEntered) {
  PrinterRecord p = MakePrinter("Odd", 66, kLpt1);
  p.CodeModes[0] = kNumeric;
  p.Code(1) = Padded20("27  69");
  WriteCatalogue({p});
  const Bytes before = FileBytes("movie.cfg");
  // Without entering the field, the double-spaced text is not a change, so nothing is asked and
  // the file stays as it was.
  Edit(2, {kEsc});
  EXPECT_EQ(FileBytes("movie.cfg"), before);
  EditUntilIdle(2, {kDown, kDown, kDown, kUp, kUp, kUp, kEsc});
  EXPECT_EQ(Row(5, 25, 37), "Control Codes");
}

// Counts the 200 Hz tones, the beep given when a field cannot take more.
int FieldFullBeeps(const platform::sim::SimMachine& sim) {
  int beeps = 0;
  for (const auto& t : sim.Tones()) beeps += t.hz == 200 ? 1 : 0;
  return beeps;
}

TEST_F(PrinterEditorTest, F2RefusesANotationThatCannotHoldTheCode) {
  WriteCatalogue({MakePrinter("Long", 66, kLpt1, {{1, kAscii, ToBytes("ABCDEFGHIJ")}})});
  const Bytes before = FileBytes("movie.cfg");
  // Numeric and Hex would need more than 20 characters for ten bytes.
  Edit(2, {kDown, kDown, kDown, kF2, kF2, kF2, kUp, kUp, kUp, kEsc});
  // Numeric and Hex are refused once each on the first two presses, and the third press goes back
  // to Ascii and is refused too.
  EXPECT_EQ(FieldFullBeeps(*sim), 3);
  EXPECT_EQ(Row(17, 57, 63), "Ascii  ");
  EXPECT_EQ(Value(17), Pad("ABCDEFGHIJ"));
  EXPECT_EQ(FileBytes("movie.cfg"), before);  // nothing changed, nothing asked
  ShutdownWriteBack();
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg"))[3], "ABCDEFGHIJ");

  // A code that fits still switches, and the switch after it is the one refused.
  WriteCatalogue({MakePrinter("Short", 66, kLpt1, {{1, kAscii, {1, 2, 3, 4, 5, 6, 7, 8}}})});
  EditUntilIdle(2, {kDown, kDown, kDown, kF2, kF2});
  EXPECT_EQ(Row(17, 57, 63), "Numeric");
  EXPECT_EQ(Value(17), Pad("1 2 3 4 5 6 7 8"));
  EXPECT_EQ(FieldFullBeeps(*sim), 1);  // eight bytes need 24 characters in Hex
}

TEST_F(PrinterEditorTest, AStoredCodeItsNotationCannotHoldKeepsItsBytes) {
  // Ten one-digit hex tokens: the normal form would need 30 characters.
  PrinterRecord p = MakePrinter("Elsewhere", 66, kLpt1);
  // Hex normal form writes each byte as two digits and a space: ten bytes need 30 characters, more
  // than the field's 20.
  p.CodeModes[0] = kHex;
  p.Code(1) = Padded20("1 2 3 4 5 6 7 8 9 A");
  WriteCatalogue({p});
  const Bytes before = FileBytes("movie.cfg");
  Edit(2, {kDown, kDown, kDown, kUp, kUp, kUp, kEsc});
  EXPECT_EQ(Value(17), Pad("1 2 3 4 5 6 7 8 9 A"));
  EXPECT_EQ(FileBytes("movie.cfg"), before);
  ShutdownWriteBack();
  // Bytes 1 to 10, where 9 and 10 show as tab and newline.
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg"))[3], "\x01\x02\x03\x04\x05\x06\x07\x08\t\n");

  // Once the user changes the text, the bytes follow it.
  Edit(2, {kDown, kDown, kDown, kEnd, kLeft, {'B', 0}, kUp, kUp, kUp, kEsc, {'y', 0}});
  EXPECT_EQ(Stored(2).Code(1).Str(), Pad("1 2 3 4 5 6 7 8 9 B"));
}

TEST_F(PrinterEditorTest, FullFieldsBeep) {
  Open();
  Type("ABCDEFGHIJKLMNOPQRST");
  sim->Pause(300);
  Press({kDown});
  Type("123");
  sim->Pause(300);
  Press({kEsc, {'n', 0}});
  EditPrinter(2, menu.Key);
  int beeps = 0;
  for (const auto& t : sim->Tones()) beeps += t.hz == 200 ? 1 : 0;
  EXPECT_EQ(beeps, 2);
}

TEST_F(PrinterEditorTest, TheScreen) {
  EditUntilIdle(3, {});
  EXPECT_EQ(Row(3, 7, 32), "Add/Edit printer settings.");
  EXPECT_EQ(sim->AttrAt(7, 3), tui::MakeAttr(14, 4));
  EXPECT_EQ(Row(12, 9, 25), "  Printer Info.  ");
  EXPECT_EQ(Row(16, 54, 65), " Input Mode ");
  EXPECT_EQ(Row(21, 10, 24), "Start Underline");
  EXPECT_EQ(sim->AttrAt(10, 21), tui::MakeAttr(10, 1));
  EXPECT_EQ(Row(23, 9, 25), "       Exit      ");
  EXPECT_EQ(Value(14, 3), "60 ");
  EXPECT_EQ(Value(15, 7), "Lpt1   ");
  EXPECT_EQ(Value(17), Pad("27 69"));
  EXPECT_EQ(sim->AttrAt(kValueCol, 17), tui::MakeAttr(15, 1));
  EXPECT_EQ(Row(18, 57, 63), "Ascii  ");
  EXPECT_EQ(Value(23, 16), "Exit Config Menu");

  Open();
  // Display kind 3 is the monochrome one chosen by /bw, so the same screen is checked in black and
  // white.
  tui::toolkit.DisplayKind = 3;
  UntilIdle([] { EditPrinter(3, menu.Key); });
  EXPECT_EQ(sim->AttrAt(7, 3), tui::MakeAttr(0, 7));
  EXPECT_EQ(sim->AttrAt(kValueCol, 17), tui::MakeAttr(0, 7));
  EXPECT_EQ(sim->AttrAt(57, 17), tui::MakeAttr(15, 0));
}

}  // namespace
}  // namespace setup::testing
