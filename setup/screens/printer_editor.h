#pragma once
// The add/edit printer screen: ten fields (name, lines per page, port, six
// control codes with their notations, exit) over the printer buffer, and on
// leaving the question whether to save a changed printer.

#include <cstdint>

namespace config {

// record 0 edits a new printer, which a Yes adds to movie.cfg; any other
// number edits that record, which a Yes writes back. The menu's key is KeyNone
// on return.
void EditPrinter(int16_t record);

// Menu item 2: a new printer.
void AddPrinterAction();
// Menu item 3: a printer chosen from the list.
void EditPrinterAction();

}  // namespace config
