/*
 * Builds the printer export text from configState and writes it to a file through a partial file
 * that is then renamed into place. The text holds, in order, the default printer's name, the lines
 * per page, the port, one line per derived code and a closing marker, each line ending in CR LF.
 */
#include "setup/catalogue/printer_export.h"

#include "platform/machine.h"
#include "setup/catalogue/config_file.h"
#include "setup/catalogue/config_state.h"

namespace config {

namespace {

constexpr const char* kExportName = "fbprint.cfg";
constexpr const char* kPartialSuffix = ".partial";
constexpr const char* kLineEnd = "\r\n";

// Writes the whole text to a new file at path; false when any step failed.
bool WriteComplete(const std::string& path, const std::string& text) {
  auto& dos = platform::dos();
  platform::FileHandle file = platform::kNoHandle;
  if (dos.Create(path, &file) != platform::dos_error::kOk) return false;
  // Close is attempted even after a failed write or flush, and a failed Close also makes the
  // result false.
  bool ok = dos.Write(file, text.data(), text.size()) == platform::dos_error::kOk;
  ok = ok && dos.Flush(file) == platform::dos_error::kOk;
  ok = dos.Close(file) == platform::dos_error::kOk && ok;
  return ok;
}

}  // namespace

std::string PrinterExportText() {
  const ConfigState& s = configState;
  std::string text;
  auto line = [&text](std::string_view content) {
    text.append(content);
    text.append(kLineEnd);
  };
  line(s.HeaderBuffer.DefaultPrinterName.View());
  line(std::to_string(s.ExportLinesPerPage));
  line(std::to_string(s.PrinterBuffer.PrinterPort));
  for (const CodeBytes& code : s.DerivedCodes) line(code.View());
  line("End printer control codes");
  return text;
}

bool WritePrinterExportTo(const std::string& path) {
  // The text goes to path + ".partial" first, so path itself is touched only by the rename. On any
  // failure the partial file is deleted.
  const std::string partial = path + kPartialSuffix;
  if (!WriteComplete(partial, PrinterExportText()) ||
      platform::dos().Rename(partial, path) != platform::dos_error::kOk) {
    platform::dos().Delete(partial);
    return false;
  }
  return true;
}

bool WritePrinterExport() {
  return WritePrinterExportTo(CataloguePath(kExportName));
}

}  // namespace config
