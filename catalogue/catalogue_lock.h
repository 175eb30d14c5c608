#pragma once
// One setup at a time per catalogue: an advisory lock on the folder that
// holds movie.cfg, held for the rest of the run. The folder itself carries
// the lock, so taking it writes nothing, and the lock of a setup that was
// killed goes with it. A folder, not the file: a delete puts a new movie.cfg
// in place by rename, and a lock on the old file would never meet one on the
// new. The folder is the one movie.cfg lies in once its links are followed,
// so that every name of one catalogue meets the same lock.

#include <string>

namespace catalogue {

enum class CatalogueLock {
  kHeld,         // this run holds it
  kInUse,        // another setup holds it
  kUnavailable,  // the folder cannot be locked; platform::dos().LastFailure() says why
};

CatalogueLock LockCatalogue();

// The folder the lock guards, as the user would name it: no trailing separator.
std::string LockedFolderName();

// One line when movie.cfg (in any letter case) in `folder`, ending in a
// slash, is a link that leads to no file; else empty. Such a catalogue is
// refused: no lock could guard the file it will become.
std::string DanglingCatalogueLink(const std::string& folder);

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
  std::string folder_;  // locked while held_
  bool held_ = false;
  bool in_use_ = false;
};

}  // namespace catalogue
