#pragma once
// A whole movie.cfg built in memory, for the demo catalogue and for tests that
// need a catalogue with many printers: the record-file header, the header
// record and one record per printer.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "catalogue/config_records.h"

namespace tools {

struct PrinterCode {
  int slot;  // 1 Before Report … 6 End Underline
  uint8_t notation;
  std::vector<uint8_t> bytes;
};

// A new printer with these settings; each code's text is written in its
// notation's normal form.
catalogue::PrinterRecord MakePrinter(std::string_view name, int16_t linesPerPage, uint8_t port,
                                     std::initializer_list<PrinterCode> codes = {});

// The file's bytes; the header's default printer is record defaultRecord.
std::vector<uint8_t> ConfigFileBytes(const std::vector<catalogue::PrinterRecord>& printers,
                                     int16_t defaultRecord = 2);

}  // namespace tools
