/*
 * The single configuration state that setup shares, with the steps that reset it, renew its
 * printer buffer and turn the buffer's code texts into bytes.
 */
#include "catalogue/config_state.h"

namespace catalogue {

ConfigState configState;

void InitConfigState() {
  configState = ConfigState{};
}

void ResetPrinterRecord() {
  configState.PrinterBuffer = NewPrinterRecord();
  configState.DerivedCodes.fill(CodeBytes{});
}

void DeriveCodeBytes() {
  for (int slot = 1; slot <= kCodeSlots; ++slot) {
    const uint8_t notation = configState.PrinterBuffer.CodeModes[static_cast<size_t>(slot - 1)];
    // A notation without conversions leaves that slot's earlier bytes in place.
    if (const NotationConversions* conv = ConversionsFor(notation)) {
      configState.Derived(slot) = conv->toBytes(configState.PrinterBuffer.Code(slot));
    }
  }
}

}  // namespace catalogue
