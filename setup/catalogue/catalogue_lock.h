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

// The line that says the folder cannot be locked, and why (after LockCatalogue
// gave kUnavailable).
std::string UnlockableFolderNote();

// For a mode that only reads: while it lives no setup can take the lock, so
// the files it reads are those a finished run left, unless a setup already
// held the lock when it began (InUse): then they may be in the middle of that
// run's work. Taking it never waits and never refuses.
class CatalogueReading {
 public:
  CatalogueReading();
  ~CatalogueReading();
  CatalogueReading(const CatalogueReading&) = delete;
  CatalogueReading& operator=(const CatalogueReading&) = delete;
  bool InUse() const { return in_use_; }

 private:
  bool held_ = false;
  bool in_use_ = false;
};

}  // namespace config
