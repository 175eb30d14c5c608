/*
 * Checks the printer export that WritePrinterExport builds from configState: the default printer's
 * name padded to 20, its lines per page, its port number, six code lines and a closing line, each
 * ended by CR LF. Every test first calls DefaultPrinter; after a code is changed, DeriveCodeBytes
 * runs again before the write, because the export is built from the derived bytes. The tests also
 * pin down three things: a failed write leaves the earlier file as it was, a link at the temporary
 * name is passed over, and an existing upper-case export is reused.
 */
#include "catalogue/printer_export.h"

#include <unistd.h>

#include <iterator>
#include <string>

#include "setup/screens/code_field.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

class PrinterExportTest : public SetupTest {
 protected:
  // The default printer of a new movie.cfg, as the shutdown leaves it.
  void DefaultPrinter() {
    configState.HeaderBuffer = NewConfigHeader();
    ResetPrinterRecord();
    configState.PrinterBuffer.PrinterName = Padded20("Default Printer");
    // The export takes its lines-per-page line from ExportLinesPerPage, not from the record, so a
    // test can write 0 or -5 without touching the record.
    configState.ExportLinesPerPage = configState.PrinterBuffer.LinesPerPage;
    DeriveCodeBytes();
  }
};

TEST_F(PrinterExportTest, TheDefaultPrinterOfANewFile) {
  DefaultPrinter();
  WritePrinterExport();
  // Ten lines in all: the padded name, 66, port 0, six empty code lines and the end line.
  EXPECT_EQ(FileBytes("fbprint.cfg"), ToBytes("Default Printer     \r\n66\r\n0\r\n\r\n\r\n\r\n"
                                              "\r\n\r\n\r\nEnd printer control codes\r\n"));
  EXPECT_FALSE(Exists("fbprint.cfg.partial"));
}

TEST_F(PrinterExportTest, PortCodesAndNumbersAsTheyAre) {
  DefaultPrinter();
  PrinterRecord& p = configState.PrinterBuffer;
  p.PrinterPort = kLpt2;
  p.CodeModes[2] = kNumeric;
  // Code(3) is stored with mode 2 and Code(1) with mode 0, so CodeModes counts from 0 while Code
  // counts from 1.
  p.Code(3) = Padded20("27 69");
  p.CodeModes[0] = kHex;
  p.Code(1) = Padded20("0D 0A 00");  // CR LF NUL, unescaped
  p.Code(6) = Padded20("\x1b-0");
  DeriveCodeBytes();
  configState.ExportLinesPerPage = 0;
  WritePrinterExport();
  const Bytes file = FileBytes("fbprint.cfg");
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL in the expected bytes. Code 1's CR LF NUL is written raw
  // before the line's own CR LF, so in the file it reads as an extra line break.
  EXPECT_EQ(file, ToBytes("Default Printer     \r\n0\r\n1\r\n\r\n\0\r\n\r\n\x1b"
                          "E\r\n\r\n\r\n\x1b-0\r\nEnd printer control codes\r\n"s));
  // A negative count is written as given, not clamped, and the second write replaces the first.
  configState.ExportLinesPerPage = -5;
  WritePrinterExport();
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg"))[1], "-5");
}

TEST_F(PrinterExportTest, AFailureLeavesTheEarlierExportAndNoTemporaryFile) {
  DefaultPrinter();
  // A folder with the export's name stops the rename.
  fs::create_directory(dir / "fbprint.cfg");
  EXPECT_FALSE(WritePrinterExport());
  EXPECT_TRUE(fs::is_directory(dir / "fbprint.cfg"));
  // Only the blocking folder is left, so no fbprint.cfg.partial remains after the failed rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove(dir / "fbprint.cfg");

  WriteFile("fbprint.cfg", ToBytes("earlier export\r\n"));
  // The target's folder does not exist, so this write fails without reaching fbprint.cfg.
  EXPECT_FALSE(WritePrinterExportTo(Path("missing/fbprint.cfg")));
  EXPECT_EQ(FileBytes("fbprint.cfg"), ToBytes("earlier export\r\n"));
  EXPECT_EQ(sim->Tones().size(), 0u);  // silent
  EXPECT_TRUE(WritePrinterExport());
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg")).size(), 10u);
}

// Whatever lies at the temporary name (a link to another file, a file left by
// a run that was killed) is neither written through nor taken over.
TEST_F(PrinterExportTest, WhatLiesAtTheTemporaryNameIsLeftAlone) {
  DefaultPrinter();
  WriteFile("notes.txt", ToBytes("precious"));
  ASSERT_EQ(symlink("notes.txt", Path("fbprint.cfg.partial").c_str()), 0);
  EXPECT_TRUE(WritePrinterExport());
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg"))[0], "Default Printer     ");
  EXPECT_EQ(FileBytes("notes.txt"), ToBytes("precious"));
  EXPECT_TRUE(fs::is_symlink(dir / "fbprint.cfg.partial"));
  // Exactly three entries: notes.txt, the link as the test made it, and the new export. No other
  // temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST_F(PrinterExportTest, AnExportCopiedInUpperCaseIsReplaced) {
  DefaultPrinter();
  WriteFile("FBPRINT.CFG", ToBytes("from a DOS disk\r\n"));
  WritePrinterExport();
  // An existing FBPRINT.CFG is written in place, and no lower-case file is added beside it.
  EXPECT_EQ(ExportLines(FileBytes("FBPRINT.CFG"))[0], "Default Printer     ");
  EXPECT_FALSE(Exists("fbprint.cfg"));
}

}  // namespace
}  // namespace setup::testing
