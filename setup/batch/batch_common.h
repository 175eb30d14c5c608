#pragma once
// What the modes for scripts share: their error line, and the default
// printer loaded into the configuration state as the end of a run loads it.

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue_image.h"
#include "setup/command_line.h"

namespace setup::batch {

// "NAME: message" on standard error, NAME as the program was started;
// returns 1.
int Fail(std::string_view message);
// The same line for something the user should know while the mode goes on.
void Note(std::string_view message);

// The catalogue read for a mode, or nullopt after its error line.
std::optional<catalogue::CatalogueImage> ReadCatalogue();

// The catalogue read for a mode that only reads, as a finished run left it:
// while it is read no setup can begin to change it. When a setup is already
// at work on it, *inUse is set and a line says so: `stale` tells what that
// means for what the mode shows.
std::optional<catalogue::CatalogueImage> ReadSettledCatalogue(bool* inUse, std::string_view stale);

// Header and default printer into the configuration state, the printer's
// codes derived and its lines per page taken for the export: what the
// export is written from. False, after the error line, when the header or
// the default printer is not in the file.
bool LoadDefaultPrinter(const catalogue::CatalogueImage& image);

// The printer a --select, --delete or --edit argument names: a record number
// when it is all digits, else the one printer of that name (exact, letter case
// included, trailing blanks ignored). 0 after the error line.
int32_t FindPrinterRecord(const catalogue::CatalogueImage& image, const std::string& wanted);

// Takes the catalogue's lock for the rest of the run; false after the error
// line when another setup holds it.
bool TakeCatalogueLock();
// Takes the lock and reads the catalogue; nullopt after the error line.
std::optional<catalogue::CatalogueImage> TakeCatalogue();

// Ends the run as leaving the interactive program does: the header (with the
// default printer of newDefault, when not 0) written back, the file closed and
// the export written. The exit status, after the error line.
int WriteBack(int32_t newDefault);

// Whether the export text could be written to standard output.
bool WriteToStandardOutput(std::string_view text);

int List(bool json);
int Check();
// To FILE, or standard output for "-"; reads only.
int ExportTo(const std::string& destination);
// The catalogue's own fbprint.cfg, with the catalogue's lock held.
int ExportToCatalogue();
int Select(const std::string& printer);
int Delete(const std::string& printer);
int Add(const std::string& name, const PrinterOptions& fields);
int Edit(const std::string& printer, const PrinterOptions& fields);
// From FILE, or standard input for "-".
int Import(const std::string& from, bool replace);

}  // namespace setup::batch
