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

}  // namespace config
