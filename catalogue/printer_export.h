#pragma once
// fbprint.cfg: the default printer for the catalogue's reports, ten lines ended
// by CR LF:
//   name (20 characters) · lines per page · port 0/1/2 · six control codes as
//   raw bytes (Before Report, After Report, Start Bold, End Bold, Start
//   Underline, End Underline) · "End printer control codes"

#include <string>

namespace catalogue {

// The export's bytes from the configuration state.
std::string PrinterExportText();

// Writes the export to path, taken as it is written. It is written under a
// new temporary name beside it (path + ".partial") and renamed over the old
// file only when it is complete, so any failure leaves the earlier export as
// it was. False when it failed, with the reason in *error when given.
bool WritePrinterExportTo(const std::string& path, std::string* error = nullptr);

// The catalogue's own fbprint.cfg: the file of that name in the catalogue
// folder in any letter case, else the name in small letters.
std::string CatalogueExportPath();

// Writes fbprint.cfg in the catalogue folder. The run ignores a failure: the
// catalogue keeps its last good export. `error` gets the reason.
bool WritePrinterExport(std::string* error = nullptr);

}  // namespace catalogue
