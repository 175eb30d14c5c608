#pragma once
// One setup at a time per catalogue: an advisory lock on the catalogue folder,
// held for the rest of the run. The folder itself carries the lock, so taking
// it writes nothing, and the lock of a setup that was killed goes with it.

#include <string>

namespace config {

enum class CatalogueLock {
  kHeld,         // this run holds it
  kInUse,        // another setup holds it
  kUnavailable,  // the folder cannot be locked; platform::dos().LastFailure() says why
};

CatalogueLock LockCatalogue();

// The folder the lock guards, as the user would name it: no trailing separator.
std::string LockedFolderName();

// For the interactive run: takes the lock, and when another setup holds it
// says so in a message box (and on standard error once the terminal is back)
// and returns false, having touched no file. A folder that cannot be locked
// at all does not stop the run: its files answer for themselves.
bool TakeCatalogueForRun();

}  // namespace config
