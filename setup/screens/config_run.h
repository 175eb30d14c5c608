#pragma once
// The configuration run around the menu: opening movie.cfg before the set-up
// screen (offering to create it), the write-back and export after the menu,
// and the removal of the temporary index.

#include <string>

namespace config {

// Opens or creates movie.cfg and loads the header and the default printer.
void OpenConfigRun();
// True once a file operation has failed quietly, or the user declined to
// create movie.cfg: the menu stops and nothing is written back.
bool RunAbandoned();
// Writes the header back, closes movie.cfg and writes fbprint.cfg; false when
// the export could not be written.
bool ShutdownWriteBack();
void DeleteTemporaryIndex();
// The default printer's name as the set-up screen shows it: 20 characters.
std::string DefaultPrinterNameForScreen();

}  // namespace config
