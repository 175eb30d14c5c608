#include "setup/catalogue_lock.h"

#include "platform/machine.h"
#include "setup/config_file.h"
#include "setup/program_name.h"
#include "tui/messagebox.h"
#include "tui/toolkit.h"

namespace config {

namespace {

constexpr int16_t kMessageCatalogueInUse = 47;

}  // namespace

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

bool TakeCatalogueForRun() {
  if (LockCatalogue() != CatalogueLock::kInUse) return true;
  tui::CursorHide();
  tui::KeyCode answer = tui::KeyNone;
  tui::ShowMessageBox(kMessageCatalogueInUse, tui::kBoxAcknowledge, 10, 10, answer);
  platform::session().ReportOnExit("the catalogue in " + LockedFolderName() +
                                   " is in use by another " + ProgramName());
  return false;
}

}  // namespace config
