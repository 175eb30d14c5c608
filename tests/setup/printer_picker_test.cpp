/*
 * Drives the printer list through ChoosePrinter and SelectPrinterAction on catalogues the fixture
 * writes, and reads the screen back by row and column. Catalogue writes one 66-line Lpt1 printer
 * per name, with the first name at record 2. ShowList restarts the run, queues keys and lets
 * SelectPrinterAction consume them until idle. Choose calls ChoosePrinter with a fresh index and
 * returns the record picked, or 0 when none is. The tests pin down paging by 15 names, byte-order
 * sorting with ties kept in record order, wrap-around moves, key clicks, panel attributes, and the
 * header change a selection makes.
 */
#include "setup/screens/printer_picker.h"

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue_edit.h"
#include "catalogue/config_file.h"
#include "setup/screens/config_run.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

using namespace typing;

constexpr int kNameCol = 53;

class PrinterListTest : public SetupTest {
 protected:
  void Catalogue(const std::vector<std::string>& names) {
    std::vector<PrinterRecord> printers;
    // Each name becomes its own record in the order given, so the first name is record 2, the next
    // record 3, and so on.
    for (const std::string& n : names) printers.push_back(MakePrinter(n, 66, kLpt1));
    WriteCatalogue(printers);
  }
  // "Printer 01" … in reverse order in the file, so that the list has to sort.
  void Numbered(int count) {
    std::vector<std::string> names;
    // Counting down puts Printer NN at record 2 + count - NN. With 31 printers, Printer 31 is
    // record 2 and Printer 17 is record 16.
    for (int i = count; i >= 1; --i) {
      char name[16];
      std::snprintf(name, sizeof name, "Printer %02d", i);
      names.push_back(name);
    }
    Catalogue(names);
  }
  // A fresh run on the catalogue, the list shown after these keys.
  void ShowList(std::initializer_list<Key> keys) {
    Restart();
    OpenConfigRun();
    ASSERT_FALSE(RunAbandoned());
    Press(keys);
    UntilIdle([] { SelectPrinterAction(menu.Key); });
  }
  // Enter the list, press the keys, and see what it returns.
  int16_t Choose(std::initializer_list<Key> keys, Text20* name = nullptr) {
    Restart();
    OpenConfigRun();
    Press(keys);
    storage::IndexFile index;
    // The index is made afresh at the temporary path on each call and closed before returning.
    storage::CreateIndex(index, TemporaryIndexPath(), 20, 1);
    Text20 chosen;
    // Stays 0 when the list is left with Esc, as the Esc test expects.
    int16_t record = 0;
    ChoosePrinter(index, chosen, record, menu.Key);
    storage::CloseIndex(index);
    if (name) *name = chosen;
    return record;
  }
  std::string NameAt(int line) const { return Row(line + 4, kNameCol, kNameCol + 19); }
  // Only tones of 1 ms count as clicks; any other tone in the log is ignored.
  int Clicks() const {
    int n = 0;
    for (const auto& t : sim->Tones()) n += t.ms == 1 ? 1 : 0;
    return n;
  }
};

// Names are stored as 20 bytes padded with spaces, so expected names are padded the same way.
std::string Pad(std::string s) {
  s.resize(20, ' ');
  return s;
}

TEST_F(PrinterListTest, ThirtyOnePrintersOverThreePages) {
  Numbered(31);
  ShowList({});
  // Page 1 holds Printers 01 to 15 in order, though the file lists them in reverse.
  EXPECT_EQ(NameAt(1), Pad("Printer 01"));
  EXPECT_EQ(NameAt(15), Pad("Printer 15"));
  // Only later pages exist here, so row 25 holds the PgDn hint and row 24, where the PgUp hint
  // would go, is blank.
  EXPECT_EQ(Row(25, 52, 71), "<PgDn> more choices ");
  EXPECT_EQ(Row(24, 52, 71), std::string(20, ' '));
  EXPECT_EQ(Row(3, 51, 68), "   Select  Printer");

  ShowList({kPgDn});
  EXPECT_EQ(NameAt(1), Pad("Printer 16"));
  EXPECT_EQ(NameAt(15), Pad("Printer 30"));
  EXPECT_EQ(Row(24, 52, 70), "<PgUp> more choices");
  EXPECT_EQ(Row(25, 52, 70), "<PgDn> more choices");

  // 31 names make pages of 15, 15 and 1. A PgDn on the last page leaves it as it is, so two and
  // three presses show the same page.
  for (auto keys : {std::initializer_list<Key>{kPgDn, kPgDn},
                    std::initializer_list<Key>{kPgDn, kPgDn, kPgDn}}) {
    ShowList(keys);
    EXPECT_EQ(NameAt(1), Pad("Printer 31"));
    EXPECT_EQ(NameAt(2), std::string(20, ' '));
    EXPECT_EQ(NameAt(15), std::string(20, ' '));
    EXPECT_EQ(Row(24, 52, 70), "<PgUp> more choices");
    EXPECT_EQ(Row(25, 52, 71), std::string(20, ' '));
  }

  // PgUp stops on page 1: two PgDn and then three PgUp end there, with no PgUp hint.
  ShowList({kPgDn, kPgDn, kPgUp, kPgUp, kPgUp});
  EXPECT_EQ(NameAt(1), Pad("Printer 01"));
  EXPECT_EQ(Row(24, 52, 71), std::string(20, ' '));

  // Printer 31 is the first record of the file.
  EXPECT_EQ(Choose({kPgDn, kPgDn, kPgDn, kEnter}), 2);
  // Page 2 begins at Printer 16, and Down moves to Printer 17, whose record is 2 + 31 - 17 = 16.
  EXPECT_EQ(Choose({kPgDn, kDown, kEnter}), 2 + 31 - 17);  // Printer 17
}

TEST_F(PrinterListTest, FifteenNamesFillOnePage) {
  Numbered(15);
  ShowList({kPgDn});
  // Exactly 15 names make one page, so PgDn changes nothing and no hint is shown.
  EXPECT_EQ(NameAt(15), Pad("Printer 15"));
  EXPECT_EQ(Row(25, 52, 71), std::string(20, ' '));
  // A 16th name spills onto a second page of its own.
  Numbered(16);
  ShowList({kPgDn});
  EXPECT_EQ(NameAt(1), Pad("Printer 16"));
}

TEST_F(PrinterListTest, NamesSortByTheirBytesAndEqualNamesByRecord) {
  // Records 2 to 7. Padded to 20 bytes, "B " is the same as "B", so three names tie and keep
  // record order 3, 5, 7. Upper case sorts before lower because the order is by bytes.
  Catalogue({"b", "B", "a", "B", "Zz", "B "});
  ShowList({});
  const std::vector<std::string> want = {"B", "B", "B ", "Zz", "a", "b"};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(NameAt(static_cast<int>(i) + 1), Pad(want[i]));
  // Enter on the first line picks record 3; Down then Enter picks the next tie, record 5.
  EXPECT_EQ(Choose({kEnter}), 3);
  EXPECT_EQ(Choose({kDown, kEnter}), 5);
}

TEST_F(PrinterListTest, UpAndDownWrapAroundThePage) {
  Catalogue({"A", "B", "C"});
  // With A, B and C at records 2, 3 and 4, Up from the first line wraps to C (record 4). Three
  // Downs wrap back to A (record 2).
  EXPECT_EQ(Choose({kUp, kEnter}), 4);
  EXPECT_EQ(Choose({kUp, kDown, kEnter}), 2);
  EXPECT_EQ(Choose({kDown, kDown, kDown, kEnter}), 2);
}

TEST_F(PrinterListTest, EscReturnsNoRecordAndEnterTheStoredName) {
  Catalogue({"Alpha", "Beta"});
  Text20 name;
  // Esc returns record 0 but still leaves the name of the line it was on.
  EXPECT_EQ(Choose({kDown, kEsc}, &name), 0);
  EXPECT_EQ(name.Str(), Pad("Beta"));
  // The x key and F1 move nothing. Enter picks Beta (record 3) and leaves no key waiting in
  // menu.Key.
  EXPECT_EQ(Choose({kDown, {'x', 0}, kF1, kEnter}, &name), 3);
  EXPECT_EQ(name.Str(), Pad("Beta"));
  EXPECT_EQ(name.length, 20);
  EXPECT_EQ(menu.Key, tui::KeyNone);
  // The buffer holds the file's last printer.
  EXPECT_EQ(configState.PrinterBuffer.PrinterName.Str(), Pad("Beta"));
}

TEST_F(PrinterListTest, OneClickForEveryMovingKey) {
  Catalogue({"A", "B"});
  Restart();
  // Sound is switched on before the run opens, so the moves are heard.
  tui::toolkit.SoundOn = 1;
  OpenConfigRun();
  // These six keys are expected to give five tones of 1 ms.
  Press({kDown, kUp, kPgDn, kPgUp, {'x', 0}, kEnter});
  storage::IndexFile index;
  storage::CreateIndex(index, TemporaryIndexPath(), 20, 1);
  Text20 name;
  int16_t record = 0;
  ChoosePrinter(index, name, record, menu.Key);
  EXPECT_EQ(Clicks(), 5);
}

TEST_F(PrinterListTest, PanelColoursAndTheMarker) {
  Catalogue({"A", "B"});
  ShowList({kDown});
  EXPECT_EQ(sim->CharAt(51, 6), 0x10);
  EXPECT_EQ(sim->AttrAt(51, 6), tui::MakeAttr(129, 3));
  EXPECT_EQ(sim->AttrAt(kNameCol, 6), tui::MakeAttr(0, 3));
  EXPECT_EQ(sim->AttrAt(kNameCol, 5), tui::MakeAttr(15, 3));
  EXPECT_EQ(sim->CharAt(51, 5), ' ');
  EXPECT_EQ(sim->CharAt(50, 4), 0xDF);
  EXPECT_EQ(sim->CharAt(55, 21), 0x18);
  EXPECT_EQ(sim->CharAt(56, 21), 0x19);
  EXPECT_EQ(sim->AttrAt(75, 10), tui::MakeAttr(11, 0));  // the panel's edge

  Restart();
  OpenConfigRun();
  // DisplayKind is set before the list is drawn, so the panel comes out in other attributes and
  // with a blank at column 50, row 4.
  tui::toolkit.DisplayKind = 3;
  Press({kDown});
  UntilIdle([] { SelectPrinterAction(menu.Key); });
  EXPECT_EQ(sim->AttrAt(51, 6), tui::MakeAttr(15, 0));
  EXPECT_EQ(sim->AttrAt(kNameCol, 5), tui::MakeAttr(15, 0));
  EXPECT_EQ(sim->CharAt(50, 4), ' ');
  EXPECT_EQ(sim->AttrAt(60, 3), tui::MakeAttr(0, 7));
}

TEST_F(PrinterListTest, SelectingBlanksThePanelAndShowsTheNewDefault) {
  Catalogue({"Alpha", "Beta"});
  OpenConfigRun();
  DrawSetupScreen();
  Press({kDown, kEnter});
  SelectPrinterAction(menu.Key);
  // Beta (record 3) becomes the header's default, and its name is drawn at row 7, columns 25 to
  // 44.
  EXPECT_EQ(Row(7, 25, 44), Pad("Beta"));
  EXPECT_EQ(configState.HeaderBuffer.DefaultPrinterRecord, 3);
  EXPECT_EQ(configState.HeaderBuffer.DefaultPrinterName.Str(), Pad("Beta"));
  // Nothing of the panel is left to see: blanks, or black on black.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 50; col <= 75; ++col) {
      EXPECT_EQ(sim->BgAt(col, row), 0) << col << "," << row;
      if (sim->CharAt(col, row) != ' ') {
        EXPECT_EQ(sim->FgAt(col, row), 0) << col << "," << row;
      }
    }
  }
  // Esc keeps the default printer.
  Press({kEsc});
  SelectPrinterAction(menu.Key);
  EXPECT_EQ(configState.HeaderBuffer.DefaultPrinterRecord, 3);
}

// The fullest catalogue there can be, 32765 printers in reverse order of
// their names: the index sorts them all and the list pages through to the
// last of its 2185 pages, where one more PgDn changes nothing.
TEST_F(PrinterListTest, TheFullestCatalogueIsPagedThroughToItsLastName) {
  std::vector<PrinterRecord> printers;
  // Counting down, P32765 is record 2 and P00001 is the last record. The %05d format keeps every
  // name the same length, so byte order matches numeric order.
  for (int i = kMostPrinters; i >= 1; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%05d", i);
    printers.push_back(MakePrinter(name, 66, kLpt1));
  }
  WriteCatalogue(printers);
  Restart();
  OpenConfigRun();
  ASSERT_FALSE(RunAbandoned());
  // 32765 names fill 2184 pages of 15 plus 5 names on page 2185. The 2185 PgDn presses from page 1
  // are one more than needed, and that extra press changes nothing.
  for (int page = 1; page <= kMostPrinters / 15 + 1; ++page) Press({kPgDn});
  Press({kUp, kUp});
  UntilIdle([] { SelectPrinterAction(menu.Key); });
  EXPECT_EQ(NameAt(1), Pad("P32761"));
  EXPECT_EQ(NameAt(5), Pad("P32765"));
  EXPECT_EQ(NameAt(6), std::string(20, ' '));
  EXPECT_EQ(Row(4 + 4, 51, 51), "\x10");  // Up from the first line went round to line 4
  EXPECT_EQ(Row(24, 52, 71), "<PgUp> more choices ");
  EXPECT_EQ(Row(25, 52, 71), std::string(20, ' '));
}

}  // namespace
}  // namespace setup::testing
