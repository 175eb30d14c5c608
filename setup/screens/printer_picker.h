#pragma once
// The printer picker: every printer of movie.cfg sorted by name in the temporary
// index temp.fil, fifteen names a page in a panel on the right of the screen.

#include <cstdint>

#include "setup/catalogue/config_records.h"
#include "storage/btree.h"
#include "tui/keyreader.h"

namespace config {

constexpr int kNamesPerPage = 15;

// The index has just been created empty (key length 20, duplicates allowed)
// and movie.cfg is open. On Enter, name and record are those of the chosen
// line; on Esc record is 0. A failure before the choice leaves both untouched.
// The printer buffer holds the file's last printer afterwards. key holds the
// keys read while it runs, and KeyNone on return.
void ChoosePrinter(storage::IndexFile& index, Text20& name, int16_t& record, tui::KeyCode& key);

// Menu item 1: the chosen printer becomes the default printer.
void SelectPrinterAction(tui::KeyCode& key);

}  // namespace config
