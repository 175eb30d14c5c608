#include "setup/catalogue/printer_export.h"

#include <string>

#include "setup/screens/code_field.h"
#include "tests/setup/setup_fixture.h"

namespace config::testing {
namespace {

using platform::sim::DosCall;

class PrinterExportTest : public SetupTest {
 protected:
  // The default printer of a new movie.cfg, as the shutdown leaves it.
  void DefaultPrinter() {
    configState.HeaderBuffer = NewConfigHeader();
    ResetPrinterRecord();
    configState.PrinterBuffer.PrinterName = Padded20("Default Printer");
    configState.ExportLinesPerPage = configState.PrinterBuffer.LinesPerPage;
    DeriveCodeBytes();
  }
};

TEST_F(PrinterExportTest, TheDefaultPrinterOfANewFile) {
  DefaultPrinter();
  WritePrinterExport();
  EXPECT_EQ(FileBytes("fbprint.cfg"), ToBytes("Default Printer     \r\n66\r\n0\r\n\r\n\r\n\r\n"
                                              "\r\n\r\n\r\nEnd printer control codes\r\n"));
  EXPECT_FALSE(Exists("fbprint.cfg.partial"));
}

TEST_F(PrinterExportTest, PortCodesAndNumbersAsTheyAre) {
  DefaultPrinter();
  PrinterRecord& p = configState.PrinterBuffer;
  p.PrinterPort = kLpt2;
  p.CodeModes[2] = kNumeric;
  p.Code(3) = Padded20("27 69");
  p.CodeModes[0] = kHex;
  p.Code(1) = Padded20("0D 0A 00");  // CR LF NUL, unescaped
  p.Code(6) = Padded20("\x1b-0");
  DeriveCodeBytes();
  configState.ExportLinesPerPage = 0;
  WritePrinterExport();
  const Bytes file = FileBytes("fbprint.cfg");
  using namespace std::string_literals;
  EXPECT_EQ(file, ToBytes("Default Printer     \r\n0\r\n1\r\n\r\n\0\r\n\r\n\x1b"
                          "E\r\n\r\n\r\n\x1b-0\r\nEnd printer control codes\r\n"s));
  configState.ExportLinesPerPage = -5;
  WritePrinterExport();
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg"))[1], "-5");
}

TEST_F(PrinterExportTest, AFailureAnywhereLeavesTheEarlierExport) {
  DefaultPrinter();
  for (DosCall call :
       {DosCall::kCreate, DosCall::kWrite, DosCall::kFlush, DosCall::kClose, DosCall::kRename}) {
    WriteFile("fbprint.cfg", ToBytes("earlier export\r\n"));
    sim->InjectError(call, platform::dos_error::kWriteError);
    WritePrinterExport();
    EXPECT_EQ(FileBytes("fbprint.cfg"), ToBytes("earlier export\r\n")) << int(call);
    EXPECT_FALSE(Exists("fbprint.cfg.partial")) << int(call);
    EXPECT_EQ(sim->Tones().size(), 0u);  // silent
  }
  WritePrinterExport();
  EXPECT_EQ(ExportLines(FileBytes("fbprint.cfg")).size(), 10u);
}

TEST_F(PrinterExportTest, AnExportCopiedInUpperCaseIsReplaced) {
  DefaultPrinter();
  WriteFile("FBPRINT.CFG", ToBytes("from a DOS disk\r\n"));
  WritePrinterExport();
  EXPECT_EQ(ExportLines(FileBytes("FBPRINT.CFG"))[0], "Default Printer     ");
  EXPECT_FALSE(Exists("fbprint.cfg"));
}

}  // namespace
}  // namespace config::testing
