#pragma once
// Deleting a printer: movie.cfg rewritten whole without its record, by the
// mode for scripts and from Select Printer alike. The caller holds the
// catalogue's lock.

#include <cstdint>
#include <string>

#include "catalogue/catalogue_image.h"

namespace catalogue {

// Why a printer was not deleted, or was deleted with a doubt left.
struct DeleteFailure {
  std::string line;      // one line for standard error
  std::string reason;    // the system's words alone, for a message box
  bool deleted = false;  // the new movie.cfg is in place, but may not be on disk yet
};

// Writes the catalogue image less printer record into movie.cfg (the file a
// link there names), which keeps its mode. False with *failure when the
// record is the default printer or no printer, or the file cannot be
// replaced; movie.cfg is then as it was unless failure->deleted says that
// the new file is in place.
bool DeletePrinterRecord(const CatalogueImage& image, int32_t record, DeleteFailure* failure);

// For the interactive run, which holds movie.cfg open with its header in
// memory: the header is written back first (a default chosen in this run
// counts), the file closed, replaced and opened again, and the header read
// back with the default printer's new number. False with *failure when the
// printer was not deleted or may not be on disk; storage::io.IoOk says
// whether the file is open.
bool DeletePrinterInRun(int16_t record, DeleteFailure* failure);

}  // namespace catalogue
