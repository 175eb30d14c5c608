/*
 * Takes the catalogue folder's exclusive lock for the writing modes, or a shared lock for the
 * reading modes, and maps the platform's results onto CatalogueLock. It also builds the messages
 * for a folder that cannot be locked.
 */
#include "setup/catalogue/catalogue_lock.h"

#include "platform/machine.h"
#include "setup/catalogue/config_file.h"
#include "setup/catalogue/program_name.h"

namespace config {

std::string LockedFolderName() {
  // Trailing slashes are stripped, but a lone "/" is kept because the size must stay above 1. An
  // empty path is shown as ".".
  std::string dir = CataloguePath("");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "." : dir;
}

CatalogueLock LockCatalogue() {
  switch (platform::dos().LockFolder(CataloguePath(""))) {
    case platform::dos_error::kOk:
      return CatalogueLock::kHeld;
    case platform::dos_error::kLockViolation:
      return CatalogueLock::kInUse;
    default:
      return CatalogueLock::kUnavailable;
  }
}

// Reads the platform's last failure, so it describes the lock attempt only when it is called right
// after LockCatalogue.
std::string UnlockableFolderNote() {
  const platform::DosFailure failure = platform::dos().LastFailure();
  const std::string why = failure.reason.empty() ? "" : " (" + failure.reason + ")";
  return "the catalogue in " + LockedFolderName() + " cannot be locked" + why +
         "; going on without the lock: another " + ProgramName() + " could change it meanwhile";
}

// A lock violation only sets in_use_. The destructor releases the shared lock only when held_ is
// set.
CatalogueReading::CatalogueReading() {
  switch (platform::dos().ShareFolderLock(CataloguePath(""))) {
    case platform::dos_error::kOk:
      held_ = true;
      break;
    case platform::dos_error::kLockViolation:
      in_use_ = true;
      break;
    default:  // a folder without locks: nothing can be known
      break;
  }
}

CatalogueReading::~CatalogueReading() {
  if (held_) platform::dos().ReleaseSharedLock(CataloguePath(""));
}

}  // namespace config
