#pragma once
// The printers of a catalogue as text for scripts: one line each, or a JSON
// array. Codes are shown in their own notation with the bytes that notation
// gives, exactly as the export would derive them.
//
// A line holds tab-separated fields:
//   RECORD  MARK  NAME  LINES  PORT  CODE x 6
// MARK is "*" for the default printer, "-" otherwise; PORT is Lpt1, Lpt2 or
// Generic; each CODE is "Label=Notation:text", e.g. "Start Bold=Hex:1B 45".
// Texts lose their trailing blanks, come as UTF-8, and write a control byte
// as \xHH and a backslash as \\, so no field holds a tab or a line break. A
// port or notation byte that names nothing is written as #N.

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue_image.h"

namespace catalogue {

struct ListedPrinter {
  int32_t record;
  bool isDefault;
  PrinterRecord printer;
};

// Every whole record from 2 on, in record order.
std::vector<ListedPrinter> ListPrinters(const CatalogueImage& image);

std::string PrinterLines(const std::vector<ListedPrinter>& printers);
std::string PrinterJson(const std::vector<ListedPrinter>& printers);

}  // namespace catalogue
