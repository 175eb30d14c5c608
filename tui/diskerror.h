#pragma once
// The disk-error dialog on rows 22 to 24 and the halt that ends the program
// when the user gives up: the error policy a program with a screen gives the
// file layer (storage::SetDiskErrorPolicy).

#include <cstdint>
#include <string>

namespace tui {

// Shows the dialog for a DOS error number. Returns only when the user asks for
// a retry; every other answer ends the program through HaltOnDiskError.
void RunDiskErrorDialog(int16_t error);

// Clears the screen below the dialog, leaves the halt notice and ends the
// program with exit code 0, the notice left readable in the terminal and a
// line on standard error that names the file, the operation and the reason.
[[noreturn]] void HaltOnDiskError(int16_t error);
// Whether the dialog is waiting for the user's answer.
bool DiskErrorDialogOpen();

// That line, from the failure storage::io.Failure describes: "movie.cfg: cannot create
// in /usr/local/bin: Permission denied"; only the number when none is known.
std::string HaltReport(int16_t error);

// The 49-character line the dialog writes on row 23 for errors that have no
// text of their own.
std::string GenericErrorLine(int16_t error);

}  // namespace tui
