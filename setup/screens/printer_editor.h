#pragma once
// The add/edit printer screen: ten fields (name, lines per page, port, six
// control codes with their notations, exit) over the printer buffer, and on
// leaving the question whether to save a changed printer.

#include <cstdint>

#include "tui/keyreader.h"

namespace setup::screens {

// record 0 edits a new printer, which a Yes adds to movie.cfg; any other
// number edits that record, which a Yes writes back. key holds the keys read
// while it runs, and KeyNone on return.
void EditPrinter(int16_t record, tui::KeyCode& key);

// Menu item 2: a new printer.
void AddPrinterAction(tui::KeyCode& key);
// Menu item 3: a printer chosen from the list.
void EditPrinterAction(tui::KeyCode& key);

}  // namespace setup::screens
