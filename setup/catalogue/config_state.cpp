/*
 * Holds the single program-wide ConfigState. InitConfigState resets all of it, while
 * ResetPrinterRecord resets only the printer buffer and its derived codes.
 */
#include "setup/catalogue/config_state.h"

namespace config {

ConfigState configState;

void InitConfigState() {
  configState = ConfigState{};
}

void ResetPrinterRecord() {
  configState.PrinterBuffer = NewPrinterRecord();
  configState.DerivedCodes.fill(CodeBytes{});
}

}  // namespace config
