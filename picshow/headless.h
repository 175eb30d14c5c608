#pragma once
// The machine of the modes that show nothing (--png, --thumbnail): files
// through the DOS layer, a screen that lives only in memory, no terminal,
// window or configuration.

namespace picshow {

void InstallHeadlessMachine();

}  // namespace picshow
