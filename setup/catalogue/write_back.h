#pragma once
// The end of a run on movie.cfg: the default printer read back, its codes
// derived, the header written, the file closed and fbprint.cfg exported.

namespace config {

// False when the export could not be written. After an earlier failure
// nothing is written back, and the close raises no dialog of its own.
bool ShutdownWriteBack();

}  // namespace config
