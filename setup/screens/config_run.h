#pragma once
// The configuration run around the menu: opening movie.cfg before the set-up
// screen (offering to create it), the write-back and export after the menu
// (the catalogue's), and the removal of the temporary index.

#include <string>

#include "catalogue/write_back.h"

namespace setup::screens {

// Opens or creates movie.cfg and loads the header and the default printer.
void OpenConfigRun();
// The write-back and export, once, after the opening has ended.
void EndConfigRun();
// The same when the program is told to end from outside while it waits, with
// no dialog; nothing while the opening runs or the disk-error dialog is open.
void EndConfigRunFromOutside();
// True once a file operation has failed quietly, or the user declined to
// create movie.cfg: the menu stops and nothing is written back.
bool RunAbandoned();
void DeleteTemporaryIndex();
// The default printer's name as the set-up screen shows it: 20 characters.
std::string DefaultPrinterNameForScreen();

}  // namespace setup::screens
