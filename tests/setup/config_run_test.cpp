/*
 * A whole setup run against the catalogue movie.cfg, driven by keys queued before RunProgram and
 * judged afterwards by the file's bytes, read record by record, and by the lines exported to
 * fbprint.cfg. The cases cover a first start answered or declined, files missing their header or
 * printer, the header written back exactly, a chosen printer, the temporary index, read errors,
 * damaged length bytes and a quiet failure late in the run. Words in the file are read
 * little-endian, and screen text is read one row up because the run's end scrolls the screen.
 */
#include "setup/screens/config_run.h"

#include <string>
#include <vector>

#include "catalogue/config_file.h"
#include "setup/screens/code_field.h"
#include "setup/screens/printer_picker.h"
#include "setup/screens/program.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

using namespace typing;
using platform::sim::DosCall;
using platform::sim::ProgramExit;

// The export when only the default printer exists. From the Laser case below, lines four to nine
// hold code slots one to six in order, and the last line is the end marker.
const std::vector<std::string> kDefaultExport = {
    "Default Printer     ", "66", "0", "", "", "", "", "", "", "End printer control codes"};

class ConfigRunTest : public SetupTest {
 protected:
  // No arguments are given, so the keys the run reads must already be queued.
  int RunProgram() { return RunSetupProgram({}); }
  std::vector<std::string> Export() const { return ExportLines(FileBytes("fbprint.cfg")); }
  // Little-endian signed word: bytes FF FF give -1, as in the FreeHead of a new file.
  int16_t WordAt(const Bytes& b, size_t at) const {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
  }
  // The row a text stood on before the end of the run scrolled the screen.
  std::string ShownAt(int col, int row, size_t n) const {
    return Row(row - 1, col, col + static_cast<int>(n) - 1);
  }
};

TEST_F(ConfigRunTest, FirstStartAnsweredYesCreatesTheFile) {
  Type("y");
  Press({kEsc});
  EXPECT_EQ(RunProgram(), 0);
  const Bytes file = FileBytes("movie.cfg");
  // StoredCount 3 below: frame, header and the default printer, records 0 to 2.
  ASSERT_EQ(file.size(), 486u);
  const Bytes frame = ConfigRecord(0);
  EXPECT_EQ(WordAt(frame, 0), -1);  // FreeHead
  EXPECT_EQ(WordAt(frame, 2), 0);   // FreeCount
  EXPECT_EQ(WordAt(frame, 4), 0);   // IndexRoot
  EXPECT_EQ(WordAt(frame, 6), 3);   // StoredCount
  const RecordBytes header = EncodeConfigHeader(NewConfigHeader());
  EXPECT_EQ(ConfigRecord(1), Bytes(header.begin(), header.end()));
  const Bytes printer = ConfigRecord(2);
  EXPECT_EQ(printer[0], 20);
  EXPECT_EQ(std::string(printer.begin() + 1, printer.begin() + 21), "Default Printer     ");
  EXPECT_EQ(Bytes(printer.begin() + 23, printer.begin() + 29), Bytes(6, 3));
  // The 66 that the export's second line shows.
  EXPECT_EQ(WordAt(printer, 29), 66);
  EXPECT_EQ(printer[115], 0);
  EXPECT_EQ(ShownAt(25, 7, 20), "Default Printer     ");
  EXPECT_EQ(Export(), kDefaultExport);
  EXPECT_FALSE(Exists("temp.fil"));
}

TEST_F(ConfigRunTest, DecliningToCreateAbandonsTheRunButStillExports) {
  // Each of these answers declines to create the file.
  for (Key answer : {kEsc, kEnter, Key{'n', 0}}) {
    Restart();
    Press({answer});
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(sim->ScriptEmpty());
    EXPECT_FALSE(Exists("movie.cfg"));
    // With no file to read, the export still comes out, with an empty name.
    EXPECT_EQ(Export(), (std::vector<std::string>{"", "66", "0", "", "", "", "", "", "",
                                                  "End printer control codes"}));
    EXPECT_EQ(ShownAt(5, 7, 19), " Select Printer    ");  // the set-up screen was drawn
    EXPECT_EQ(menu.CurrentItem, 1);
  }
}

TEST_F(ConfigRunTest, AFileWithoutPrintersOrHeaderIsCompleted) {
  // Only the header record: the default printer is added as record 2.
  Bytes file = ConfigFileBytes({});
  // The low byte of StoredCount: the file claims only the frame and the header, so the printer
  // goes in as record 2.
  file[6] = 2;
  WriteFile("movie.cfg", file);
  Press({kEsc});
  RunProgram();
  EXPECT_EQ(FileBytes("movie.cfg").size(), 486u);
  EXPECT_EQ(Export(), kDefaultExport);

  // A free chain that leads to the header does not get the printer written there.
  Restart();
  // FreeHead becomes 1 and FreeCount 1, so the free chain points at the header record; taking the
  // first free record would overwrite the header.
  file[0] = 1;
  file[1] = 0;
  file[2] = 1;
  WriteFile("movie.cfg", file);
  Press({kEsc});
  RunProgram();
  EXPECT_EQ(FileBytes("movie.cfg").size(), 486u);
  EXPECT_EQ(Export(), kDefaultExport);
  // With the file cut to frame and header, its bytes from one record length on are exactly the
  // header.
  EXPECT_EQ(ConfigRecord(1), Bytes(file.begin() + kConfigRecordLength, file.end()));

  // Only the record-file frame: a header comes first, then the printer, as in
  // a new file; the header does not end up as a printer.
  Restart();
  // Only the frame is left, which still claims two records and a free chain through record 1.
  file.resize(kConfigRecordLength);
  WriteFile("movie.cfg", file);
  Press({kEsc});
  RunProgram();
  const RecordBytes header = EncodeConfigHeader(NewConfigHeader());
  EXPECT_EQ(ConfigRecord(1), Bytes(header.begin(), header.end()));
  EXPECT_EQ(FileBytes("movie.cfg").size(), 486u);
  EXPECT_EQ(Export(), kDefaultExport);
}

TEST_F(ConfigRunTest, EscWritesTheHeaderBackAndExportsTheDefaultPrinter) {
  WriteCatalogue(
      {MakePrinter("Dotmatrix", 66, kLpt1),
       MakePrinter("Laser", 60, kLpt2,
                   {{1, kHex, {0x1B, 0x45}}, {3, kNumeric, {27, 40}}, {6, kAscii, {'x'}}})},
      3);
  // The catalogue's own settings go back exactly as they were.
  Bytes file = FileBytes("movie.cfg");
  // Bytes 48 to 89 of the header get their own offsets as a pattern, so any byte the run changes
  // or moves shows in the whole-file compare.
  for (size_t i = 48; i < 90; ++i) file[kConfigRecordLength + i] = static_cast<uint8_t>(i);
  WriteFile("movie.cfg", file);
  Press({kEsc});
  RunProgram();
  EXPECT_EQ(FileBytes("movie.cfg"), file);
  EXPECT_EQ(Export(),
            (std::vector<std::string>{"Laser               ", "60", "1",
                                      "\x1b"
                                      "E",
                                      "", "\x1b(", "", "", "x", "End printer control codes"}));
}

TEST_F(ConfigRunTest, ChoosingAPrinterMakesItTheExport) {
  WriteCatalogue({MakePrinter("Beta", 66, kLpt1), MakePrinter("Alpha", 72, kGeneric),
                  MakePrinter("Gamma", 55, kLpt2)});
  // Select Printer: the second name in order is Beta, record 2... choose Gamma.
  Press({kEnter, kDown, kDown, kEnter, kEsc});
  RunProgram();
  const Bytes header = ConfigRecord(1);
  // The three printers were written as records 2, 3 and 4, so Gamma is record 4; the header keeps
  // its name at bytes 26 to 45 and its record number at 46.
  EXPECT_EQ(WordAt(header, 46), 4);
  EXPECT_EQ(std::string(header.begin() + 26, header.begin() + 46), "Gamma               ");
  EXPECT_EQ(Export()[0], "Gamma               ");
  EXPECT_EQ(Export()[1], "55");
  EXPECT_EQ(Export()[2], "1");
}

TEST_F(ConfigRunTest, TheTemporaryIndexIsGoneAfterTheRun) {
  WriteCatalogue({MakePrinter("One", 66, kLpt1), MakePrinter("Two", 66, kLpt1)});
  Press({kEnter});
  UntilIdle([&] { RunProgram(); });
  EXPECT_TRUE(Exists("temp.fil"));  // while the list is open

  Restart();
  // The list is opened and left three times, with Esc after each, before the last Esc ends the
  // run.
  Press({kEnter, kEsc, kDown, kDown, kEnter, kEsc, kUp, kUp, kEnter, kEsc, kEsc});
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(sim->ScriptEmpty());
  EXPECT_FALSE(Exists("temp.fil"));
}

TEST_F(ConfigRunTest, ADefaultPrinterOutsideTheFileRaisesTheReadError) {
  // With one printer the records are 0 to 2, so 9 and 3 lie past the end and -1 lies before any
  // record.
  for (int16_t record : {9, 3, -1}) {
    Restart();
    WriteCatalogue({MakePrinter("One", 66, kLpt1)}, record);
    const Bytes before = FileBytes("movie.cfg");
    Type("r");  // retrying reads the same record again and fails again
    sim->Pause(500);
    UntilIdle([&] { RunProgram(); });
    EXPECT_EQ(Row(23, 21, 60), "  Disk read error      (R)etry - (A)bort") << record;
    Type("a");
    // Abort ends the program by throwing ProgramExit, not by returning from RunProgram.
    try {
      RunProgram();
      ADD_FAILURE() << "the program went on";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(FileBytes("movie.cfg"), before);
    EXPECT_FALSE(Exists("fbprint.cfg"));
  }
}

TEST_F(ConfigRunTest, DamagedLengthBytesAndAPartialRecordStayInsideTheirFields) {
  WriteCatalogue(
      {MakePrinter("Damaged", 66, kLpt1, {{3, kAscii, {'B'}}}), MakePrinter("Other", 66, kLpt1)});
  Bytes file = FileBytes("movie.cfg");
  // Every length byte claims 255 characters: in the header, and in both printers.
  for (size_t at : {4u, 25u, 94u, 115u}) file[kConfigRecordLength + at] = 255;
  for (size_t r = 2; r <= 3; ++r) {
    for (size_t at : {0u, 31u, 52u, 73u, 94u, 116u, 137u}) file[r * kConfigRecordLength + at] = 255;
  }
  // The file size stays the same, and everything from record 2 on, the 100-byte tail included,
  // comes back byte for byte.
  file.insert(file.end(), 100, 'z');  // a partial record at the end
  WriteFile("movie.cfg", file);

  Press({kEnter, kEnter, kEsc});  // Select Printer, take the first name
  EXPECT_EQ(RunProgram(), 0);
  const Bytes after = FileBytes("movie.cfg");
  ASSERT_EQ(after.size(), file.size());
  // 25 is the header's name-length byte set to 255 above.
  EXPECT_EQ(after[kConfigRecordLength + 25], 20);  // the name's length, held to its field
  EXPECT_EQ(Bytes(after.begin() + 2 * kConfigRecordLength, after.end()),
            Bytes(file.begin() + 2 * kConfigRecordLength, file.end()));
  const auto lines = Export();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Damaged             ");
  EXPECT_EQ(lines[5], "B");
}

TEST_F(ConfigRunTest, AQuietFailureLaterInTheRunKeepsTheFileAndExportsMemory) {
  WriteCatalogue({MakePrinter("One", 66, kLpt1, {{3, kNumeric, {27, 69}}})});
  const Bytes before = FileBytes("movie.cfg");
  // Opened directly, without keystrokes, so the failure can be injected between steps.
  OpenConfigRun();
  ASSERT_FALSE(RunAbandoned());
  DeriveCodeBytes();
  configState.ExportLinesPerPage = 12;
  configState.HeaderBuffer.DefaultPrinterName = Padded20("In Memory");
  // With dialogs off, the read error neither asks Retry or Abort nor ends the program; it only
  // marks the run as abandoned.
  storage::io.DialogsEnabled = false;
  sim->InjectError(DosCall::kRead, platform::dos_error::kReadError);
  SelectPrinterAction(menu.Key);
  // Turned back on before the write-back, so the check below shows that ShutdownWriteBack leaves
  // them on.
  storage::io.DialogsEnabled = true;
  ASSERT_TRUE(RunAbandoned());

  ShutdownWriteBack();
  EXPECT_TRUE(storage::io.DialogsEnabled);
  EXPECT_EQ(FileBytes("movie.cfg"), before);  // the header was not written back
  // The export comes from memory: the name and lines per page set above, and slot 3's ESC E from
  // DeriveCodeBytes.
  EXPECT_EQ(Export(), (std::vector<std::string>{"In Memory           ", "12", "0", "", "",
                                                "\x1b"
                                                "E",
                                                "", "", "", "End printer control codes"}));
}

}  // namespace
}  // namespace setup::testing
