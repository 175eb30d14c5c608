#pragma once
// What setup holds of its configuration while it runs: the copy of the header
// record, the printer last read, reset or edited, that printer's control codes
// as bytes, and the lines per page the export writes. The opening, the printer
// list and the printer editor share it, one after the other.

#include <array>
#include <cstdint>
#include <string>

#include "catalogue/code_notation.h"
#include "catalogue/config_records.h"

namespace catalogue {

struct ConfigState {
  ConfigHeader HeaderBuffer;
  PrinterRecord PrinterBuffer;
  std::array<CodeBytes, kCodeSlots> DerivedCodes{};  // by CodeSlot - 1
  int16_t ExportLinesPerPage = 0;
  // Where movie.cfg, fbprint.cfg and temp.fil lie, ending in a slash; empty
  // until the command line has chosen, which leaves them beside the program.
  std::string CatalogueFolder;
  // The user answered No to creating a missing movie.cfg.
  bool CreationDeclined = false;

  CodeBytes& Derived(int slot) { return DerivedCodes[static_cast<size_t>(slot - 1)]; }
};

extern ConfigState configState;

// The start-up step: empty texts and zero numbers everywhere, which is what the
// export writes when the user declines to create movie.cfg.
void InitConfigState();

// The printer buffer becomes a new printer and the derived codes are emptied.
void ResetPrinterRecord();

// Each slot's text in the printer buffer turned into bytes by the slot's
// notation; a slot with a notation outside 1 to 3 keeps the bytes it had.
void DeriveCodeBytes();

}  // namespace catalogue
