#pragma once
// movie.cfg with printers added, changed or imported: the bytes of the whole
// new file, made and checked before anything is written, so that a refusal
// leaves the file as it was and an import happens whole or not at all.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/printer_fields.h"
#include "catalogue/printer_json.h"

namespace catalogue {

struct CatalogueWrite {
  std::vector<uint8_t> bytes;
  std::string done;  // one line for the user: what was written where
};

// Each gives nullopt with *error (one line) when the file's frame cannot take
// the change, the file is full, or the default printer would be no printer.

// A new printer: the values of a new printer with the change on top, at the
// record the record file allocates. A name already there is allowed; `done`
// says so.
std::optional<CatalogueWrite> CatalogueWithNewPrinter(std::span<const uint8_t> file,
                                                      const PrinterChange& change,
                                                      std::string* error);

// The printer at record with the change on top. Renaming the default printer
// renames it in the header too, as choosing it again would.
std::optional<CatalogueWrite> CatalogueWithChangedPrinter(std::span<const uint8_t> file,
                                                          int32_t record,
                                                          const PrinterChange& change,
                                                          std::string* error);

// The imported printers. Merged (replace false): a printer whose name the
// file holds once replaces it in place, one whose name it holds twice is
// refused, the others are added; two imported printers of one name are
// refused. Replacing (replace true): the file holds exactly the imported
// printers, in their order from record 2, with an empty free chain; the
// header record is kept, or a new file's when there is no file (nullopt).
// The printer marked default, else with replace the first, becomes the
// default printer. An empty import with replace is refused.
std::optional<CatalogueWrite> CatalogueWithImport(
    const std::optional<std::span<const uint8_t>>& file,
    const std::vector<ImportedPrinter>& printers, bool replace, std::string* error);

}  // namespace catalogue
