/*
 * The bytes of movie.cfg are built here. MakePrinter fills a PrinterRecord and turns each code's
 * bytes into text through its notation's conversions. ConfigFileBytes appends a frame record, the
 * encoded header and one encoded record per printer, so the first printer is record 2.
 */
#include "tools/catalogue_writer.h"

#include "platform/little_endian.h"

namespace tools {

using namespace catalogue;

namespace {

void AppendRecord(std::vector<uint8_t>& file, const RecordBytes& record) {
  file.insert(file.end(), record.begin(), record.end());
}

}  // namespace

PrinterRecord MakePrinter(std::string_view name, int16_t linesPerPage, uint8_t port,
                          std::initializer_list<PrinterCode> codes) {
  PrinterRecord printer = NewPrinterRecord();
  printer.PrinterName = Padded20(name);
  printer.LinesPerPage = linesPerPage;
  printer.PrinterPort = port;
  for (const PrinterCode& code : codes) {
    // Slots outside 1 to kCodeSlots are skipped without error.
    if (code.slot < 1 || code.slot > kCodeSlots) continue;
    printer.CodeModes[static_cast<size_t>(code.slot - 1)] = code.notation;
    const std::string_view raw(reinterpret_cast<const char*>(code.bytes.data()), code.bytes.size());
    // A notation with no conversions still sets the mode but leaves the code text as
    // NewPrinterRecord set it.
    if (const NotationConversions* conv = ConversionsFor(code.notation)) {
      printer.Code(code.slot) = conv->fromBytes(CodeBytes(raw));
    }
  }
  return printer;
}

std::vector<uint8_t> ConfigFileBytes(const std::vector<PrinterRecord>& printers,
                                     int16_t defaultRecord) {
  // The count includes the frame and the header, which is why printers start at record 2.
  const auto records = static_cast<uint16_t>(printers.size() + 2);
  RecordBytes frame{};
  frame[0] = 0xFF;  // no free records
  frame[1] = 0xFF;
  platform::WriteLe16(&frame[6], records);

  ConfigHeader header = NewConfigHeader();
  header.DefaultPrinterRecord = defaultRecord;
  const size_t index = static_cast<size_t>(defaultRecord - 2);
  // The default of 2 names printers[0]. An out-of-range record is still written, but the default
  // name stays as NewConfigHeader set it.
  if (defaultRecord >= 2 && index < printers.size()) {
    header.DefaultPrinterName = printers[index].PrinterName;
  }

  std::vector<uint8_t> file;
  AppendRecord(file, frame);
  AppendRecord(file, EncodeConfigHeader(header));
  for (const PrinterRecord& p : printers) AppendRecord(file, EncodePrinterRecord(p));
  return file;
}

}  // namespace tools
