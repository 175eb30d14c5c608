#pragma once
// Deleting a printer: movie.cfg rewritten whole without its record, by the
// mode for scripts and from Select Printer alike. The caller holds the
// catalogue's lock.

#include <cstdint>
#include <string>

#include "setup/catalogue/catalogue_image.h"

namespace config {

// Writes the catalogue image less printer record into movie.cfg. False with
// *error (one line) when the record is the default printer or no printer, or
// the file cannot be replaced; movie.cfg is then as it was.
bool DeletePrinterRecord(const CatalogueImage& image, int32_t record, std::string* error);

// For the interactive run, which holds movie.cfg open with its header in
// memory: the header is written back first (a default chosen in this run
// counts), the file closed, replaced and opened again, and the header read
// back with the default printer's new number. False with *error when the
// printer was not deleted; storage::io.IoOk says whether the file is open.
bool DeletePrinterInRun(int16_t record, std::string* error);

}  // namespace config
