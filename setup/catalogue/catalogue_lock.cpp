#include "setup/catalogue/catalogue_lock.h"

#include "platform/machine.h"
#include "setup/catalogue/config_file.h"

namespace config {

std::string LockedFolderName() {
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

}  // namespace config
