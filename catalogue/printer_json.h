#pragma once
// Printers read back from the JSON array that --list --json writes:
//   [{"record": 2, "name": "...", "default": true, "linesPerPage": 66,
//     "port": "Lpt1", "codes": [{"code": "Before Report", "notation":
//     "Ascii", "text": "...", "bytes": [27, 69]}, ... six in all]}, ...]
// Every field but "record" and "bytes" must be there, and no other; "record"
// and "bytes" are ignored when they are (the bytes follow from the text).
// Sizes, nesting and types are checked before a value is used.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/printer_fields.h"

namespace catalogue {

// More than the listing of the largest catalogue there can be, with every
// text at its longest.
constexpr size_t kLargestPrinterJson = size_t{64} << 20;

struct ImportedPrinter {
  PrinterChange fields;  // every field set
  bool isDefault = false;
  std::string label;  // "printer N (\"name\")", for the lines that name it
};

// The printers in their order; nullopt with *error, one line naming the
// printer, the field and why (or the line and column of a syntax error).
// Two printers that both say "default": true are refused.
std::optional<std::vector<ImportedPrinter>> ReadPrinterJson(std::string_view text,
                                                            std::string* error);

}  // namespace catalogue
