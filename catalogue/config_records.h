#pragma once
// The records of movie.cfg, 162 bytes each, little-endian:
//   record 0  the record-file header
//   record 1  ConfigHeader: settings of the catalogue program, and the default
//             printer (name at 25, record number at 46)
//   record 2… PrinterRecord, one per printer
// Texts are a length byte and 20 characters. Decoding never trusts a length
// byte: one larger than its field is held as the field's width.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "catalogue/code_notation.h"
#include "platform/counted_string.h"
#include "platform/little_endian.h"

namespace catalogue {

constexpr int kConfigRecordLength = 162;
constexpr int kCodeSlots = 6;  // 1 Before Report … 6 End Underline
constexpr int16_t kNewLinesPerPage = 66;
// Record numbers in movie.cfg: the header record, then the printers; the chain
// of free records ends at kChainEnd.
constexpr int32_t kHeaderRecord = 1;
constexpr int32_t kFirstPrinter = 2;
constexpr int16_t kChainEnd = -1;

// The 16-bit little-endian word at a byte offset of a file's bytes, for the
// readers of movie.cfg's frame; at + 1 must lie inside.
inline int16_t WordAt(std::span<const uint8_t> bytes, size_t at) {
  return platform::ReadLe16(&bytes[at]);
}

// Where the fields lie in a ConfigHeader.
namespace header_offset {
constexpr size_t kDefaultName = 25;
constexpr size_t kDefaultRecord = 46;
// Every text of 20 the header holds, the catalogue program's included.
constexpr std::array<size_t, 4> kTexts = {4, kDefaultName, 94, 115};
}  // namespace header_offset

// Where the fields lie in a PrinterRecord.
namespace printer_offset {
constexpr size_t kName = 0;
constexpr size_t kReserved21 = 21;
constexpr size_t kCodeModes = 23;
constexpr size_t kLinesPerPage = 29;
constexpr size_t kPort = 115;
constexpr size_t kReserved158 = 158;
constexpr size_t kReserved160 = 160;
// The code texts lie in the record in another order than the slots.
constexpr std::array<size_t, kCodeSlots> kCodeTexts = {116, 137, 31, 52, 73, 94};
}  // namespace printer_offset

// "Before Report" … "End Underline" for slots 1 to 6; empty for any other.
std::string_view CodeSlotName(int slot);

using Text20 = platform::CountedString<20>;
using RecordBytes = std::array<uint8_t, kConfigRecordLength>;

enum PrinterPortValue : uint8_t { kLpt1 = 0, kLpt2 = 1, kGeneric = 2 };
// "Lpt1   ", "Lpt2   ", "Generic"; empty for any other value.
std::string_view PortLabel(uint8_t port);

struct ConfigHeader {
  // The record as it was read; what setup does not use goes back unchanged.
  RecordBytes stored{};
  Text20 DefaultPrinterName;
  int16_t DefaultPrinterRecord = 0;
};

struct PrinterRecord {
  Text20 PrinterName;
  int16_t Reserved21 = 0;
  std::array<uint8_t, kCodeSlots> CodeModes{};  // CodeNotation of slots 1 to 6
  int16_t LinesPerPage = 0;
  std::array<CodeText, kCodeSlots> CodeTexts{};  // by CodeSlot - 1
  uint8_t PrinterPort = kLpt1;
  int16_t Reserved158 = 0;
  int16_t Reserved160 = 0;

  CodeText& Code(int slot) { return CodeTexts[static_cast<size_t>(slot - 1)]; }
  const CodeText& Code(int slot) const { return CodeTexts[static_cast<size_t>(slot - 1)]; }
};

ConfigHeader DecodeConfigHeader(std::span<const uint8_t, kConfigRecordLength> bytes);
RecordBytes EncodeConfigHeader(const ConfigHeader& header);
PrinterRecord DecodePrinterRecord(std::span<const uint8_t, kConfigRecordLength> bytes);
RecordBytes EncodePrinterRecord(const PrinterRecord& printer);

// The header of a new movie.cfg; bytes no setting names are zero.
ConfigHeader NewConfigHeader();
// A new printer: blank name and codes, all notations Ascii, 66 lines, Lpt1.
PrinterRecord NewPrinterRecord();

// Twenty characters of text, padded with blanks.
Text20 Padded20(std::string_view text);

}  // namespace catalogue
