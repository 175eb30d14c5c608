/*
 * Builds the text of fbprint.cfg from the shared configuration state. It writes the file into the
 * catalogue folder by way of a temporary file that replaces the old one.
 */
#include "catalogue/printer_export.h"

#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "platform/host/dos_posix.h"
#include "platform/host/replace_file.h"
#include "platform/machine.h"

namespace catalogue {

namespace {

constexpr const char* kExportName = "fbprint.cfg";
constexpr const char* kPartialSuffix = ".partial";
constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string PrinterExportText() {
  const ConfigState& s = configState;
  std::string text;
  auto line = [&text](std::string_view content) {
    text.append(content);
    text.append(kLineEnd);
  };
  // The name is the header's default printer. The port and the codes come from whichever printer
  // the buffer holds now.
  line(s.HeaderBuffer.DefaultPrinterName.View());
  // Lines per page is ExportLinesPerPage, kept apart from the buffer's own LinesPerPage.
  line(std::to_string(s.ExportLinesPerPage));
  // The port byte is written as its decimal number; for example, Generic gives "2".
  line(std::to_string(s.PrinterBuffer.PrinterPort));
  for (const CodeBytes& code : s.DerivedCodes) line(code.View());
  line("End printer control codes");
  return text;
}

bool WritePrinterExportTo(const std::string& path, std::string* error) {
  std::string ignored;
  // A null error is pointed at a local string so that the replacement always has somewhere to put
  // its reason.
  return platform::host::ReplaceFileWith(path, PrinterExportText(), kPartialSuffix,
                                         error != nullptr ? error : &ignored);
}

std::string CatalogueExportPath() {
  // An export copied from a DOS disk in capitals is the one the catalogue reads.
  const std::string path = CataloguePath(kExportName);
  // An empty result means no file matches in any case, so the lower-case name is used and the
  // export creates it.
  const std::string existing = platform::host::PosixDos::ResolveCase(path);
  return existing.empty() ? path : existing;
}

bool WritePrinterExport(std::string* error) {
  return WritePrinterExportTo(CatalogueExportPath(), error);
}

}  // namespace catalogue
