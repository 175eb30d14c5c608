/*
 * Translates movie.cfg's fixed-length records to and from ConfigHeader and PrinterRecord. Words
 * are little-endian 16-bit values and texts are a length byte followed by 20 character cells, at
 * the offsets in header_offset and printer_offset. A header keeps every stored byte and overwrites
 * only the default printer's name and record when encoded, so bytes it does not model survive a
 * round trip; a printer record is rebuilt from zeros, so only PrinterRecord's fields are written.
 * NewConfigHeader and NewPrinterRecord give the values of a fresh catalogue and printer.
 */
#include "catalogue/config_records.h"

#include <algorithm>
#include <string>

#include "platform/little_endian.h"

namespace catalogue {

namespace {

using Bytes = std::span<const uint8_t, kConfigRecordLength>;

int16_t GetWord(Bytes bytes, size_t at) {
  return platform::ReadLe16(&bytes[at]);
}

void PutWord(RecordBytes& bytes, size_t at, int16_t value) {
  platform::WriteLe16(&bytes[at], value);
}

Text20 GetText(Bytes bytes, size_t at) {
  Text20 text;
  // A length byte above 20 is clamped to 20; all 20 cells are copied whatever the length.
  text.length = std::min<uint8_t>(bytes[at], Text20::Capacity());
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), Text20::Capacity(),
              text.chars.begin());
  return text;
}

void PutText(RecordBytes& bytes, size_t at, const Text20& text) {
  // All 20 cells are written, not only the first Size(), so cells past the length go back as they
  // were read.
  bytes[at] = static_cast<uint8_t>(text.Size());
  std::copy(text.chars.begin(), text.chars.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

}  // namespace

std::string_view CodeSlotName(int slot) {
  static constexpr std::array<std::string_view, kCodeSlots> kNames = {
      "Before Report", "After Report",    "Start Bold",
      "End Bold",      "Start Underline", "End Underline"};
  // Slots run from 1 to kCodeSlots; any other number gives an empty name.
  if (slot < 1 || slot > kCodeSlots) return {};
  return kNames[static_cast<size_t>(slot - 1)];
}

Text20 Padded20(std::string_view text) {
  // Longer text is cut at 20 and shorter text blank-filled, so the result is always exactly 20
  // characters.
  std::string padded(text.substr(0, Text20::Capacity()));
  padded.resize(Text20::Capacity(), ' ');
  return Text20(padded);
}

ConfigHeader DecodeConfigHeader(Bytes bytes) {
  ConfigHeader header;
  // stored holds the whole record, which EncodeConfigHeader starts from.
  std::copy(bytes.begin(), bytes.end(), header.stored.begin());
  header.DefaultPrinterName = GetText(bytes, header_offset::kDefaultName);
  header.DefaultPrinterRecord = GetWord(bytes, header_offset::kDefaultRecord);
  return header;
}

RecordBytes EncodeConfigHeader(const ConfigHeader& header) {
  RecordBytes bytes = header.stored;
  PutText(bytes, header_offset::kDefaultName, header.DefaultPrinterName);
  PutWord(bytes, header_offset::kDefaultRecord, header.DefaultPrinterRecord);
  return bytes;
}

PrinterRecord DecodePrinterRecord(Bytes bytes) {
  PrinterRecord printer;
  printer.PrinterName = GetText(bytes, printer_offset::kName);
  printer.Reserved21 = GetWord(bytes, printer_offset::kReserved21);
  std::copy_n(bytes.begin() + printer_offset::kCodeModes, kCodeSlots, printer.CodeModes.begin());
  printer.LinesPerPage = GetWord(bytes, printer_offset::kLinesPerPage);
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    printer.Code(slot) = GetText(bytes, printer_offset::kCodeTexts[static_cast<size_t>(slot - 1)]);
  }
  printer.PrinterPort = bytes[printer_offset::kPort];
  printer.Reserved158 = GetWord(bytes, printer_offset::kReserved158);
  printer.Reserved160 = GetWord(bytes, printer_offset::kReserved160);
  return printer;
}

RecordBytes EncodePrinterRecord(const PrinterRecord& printer) {
  // Zero-filled first, so bytes between the modeled fields are always written as 0.
  RecordBytes bytes{};
  PutText(bytes, printer_offset::kName, printer.PrinterName);
  PutWord(bytes, printer_offset::kReserved21, printer.Reserved21);
  std::copy(printer.CodeModes.begin(), printer.CodeModes.end(),
            bytes.begin() + printer_offset::kCodeModes);
  PutWord(bytes, printer_offset::kLinesPerPage, printer.LinesPerPage);
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    PutText(bytes, printer_offset::kCodeTexts[static_cast<size_t>(slot - 1)], printer.Code(slot));
  }
  bytes[printer_offset::kPort] = printer.PrinterPort;
  PutWord(bytes, printer_offset::kReserved158, printer.Reserved158);
  PutWord(bytes, printer_offset::kReserved160, printer.Reserved160);
  return bytes;
}

ConfigHeader NewConfigHeader() {
  // The header is built as stored bytes and then decoded, so stored and the named fields agree
  // from the start.
  RecordBytes bytes{};
  bytes[0] = 4;
  bytes[1] = 1;
  PutWord(bytes, 2, 1);
  PutText(bytes, 4, Padded20(""));
  PutText(bytes, header_offset::kDefaultName, Padded20("Default Printer"));
  // Record 2 is the first printer record, where a new file's first printer goes.
  PutWord(bytes, header_offset::kDefaultRecord, 2);
  PutWord(bytes, 90, 1);
  PutText(bytes, 94, Padded20(""));
  PutText(bytes, 115, Padded20("VORKAS MOVIE CONFIG"));
  return DecodeConfigHeader(bytes);
}

PrinterRecord NewPrinterRecord() {
  PrinterRecord printer;
  printer.PrinterName = Padded20("");
  // Every code slot starts in Ascii with a blank 20-cell text.
  printer.CodeModes.fill(kAscii);
  printer.LinesPerPage = kNewLinesPerPage;
  for (CodeText& text : printer.CodeTexts) text = Padded20("");
  printer.PrinterPort = kLpt1;
  return printer;
}

// Padded to seven characters, like the notation labels.
std::string_view PortLabel(uint8_t port) {
  switch (port) {
    case kLpt1:
      return "Lpt1   ";
    case kLpt2:
      return "Lpt2   ";
    case kGeneric:
      return "Generic";
    default:
      return {};
  }
}

}  // namespace catalogue
