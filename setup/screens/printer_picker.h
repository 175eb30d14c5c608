#pragma once
// The printer picker: every printer of movie.cfg sorted by name in the temporary
// index temp.fil, fifteen names a page in a panel on the right of the screen.

#include <cstdint>

#include "catalogue/config_records.h"
#include "storage/btree.h"
#include "tui/keyreader.h"

namespace setup::screens {

constexpr int kNamesPerPage = 15;

// The index has just been created empty (key length 20, duplicates allowed)
// and movie.cfg is open. On Enter, name and record are those of the chosen
// line; on Esc record is 0. A failure before the choice leaves both untouched.
// The printer buffer holds the file's last printer afterwards. key holds the
// keys read while it runs, and KeyNone on return.
void ChoosePrinter(storage::IndexFile& index, catalogue::Text20& name, int16_t& record,
                   tui::KeyCode& key);
// The same where Del may delete the current line's printer: after the user
// confirms, the list ends with record 0 and *toDelete set to that printer's
// record, the panel left standing for the list to be shown again. The default
// printer is refused with a notice instead.
void ChoosePrinter(storage::IndexFile& index, catalogue::Text20& name, int16_t& record,
                   tui::KeyCode& key, int16_t* toDelete);

// Menu item 1: the chosen printer becomes the default printer; Del deletes one.
void SelectPrinterAction(tui::KeyCode& key);

}  // namespace setup::screens
