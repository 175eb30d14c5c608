#include "setup/screens/program.h"

#include "catalogue/catalogue_lock.h"
#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "catalogue/program_name.h"
#include "fieldedit/field_editor.h"
#include "platform/machine.h"
#include "platform/outside_end.h"
#include "platform/run_files.h"
#include "setup/screens/config_menu.h"
#include "setup/screens/config_run.h"
#include "storage/fileaccess.h"
#include "tui/diskerror.h"
#include "tui/messagebox.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace setup::screens {

using namespace catalogue;

namespace {

// Takes the lock, and when another setup holds it says so in a message box
// (and on standard error once the terminal is back) and returns false, having
// touched no file. A folder that cannot be locked at all does not stop the
// run; standard error says so once the terminal is back.
bool TakeCatalogueForRun() {
  const CatalogueLock lock = LockCatalogue();
  if (lock == CatalogueLock::kUnavailable) {
    platform::session().ReportOnExit(UnlockableFolderNote());
    return true;
  }
  if (lock != CatalogueLock::kInUse) return true;
  tui::CursorHide();
  tui::KeyCode answer = tui::KeyNone;
  tui::ShowMessageBox(tui::message::kCatalogueInUse, tui::kBoxAcknowledge, 10, 10, answer);
  platform::session().ReportOnExit("the catalogue in " + LockedFolderName() +
                                   " is in use by another " + ProgramName());
  return false;
}

}  // namespace

int RunSetupProgram(const std::vector<std::string>& args, const std::string& catalogueFolder) {
  tui::InitToolkit();
  storage::InitFileAccess();
  storage::SetDiskErrorPolicy(tui::RunDiskErrorDialog);
  fieldedit::InitFieldEditor();
  InitConfigState();
  configState.CatalogueFolder = catalogueFolder;
  ChooseDisplayKind(args);
  if (!TakeCatalogueForRun()) return kExitCatalogueInUse;
  // The lock makes the printer list's index this run's own: however the run
  // ends, it goes with it.
  platform::RemoveAtAnyEnd(TemporaryIndexPath());
  // Closing the terminal or a SIGTERM keeps the user's choices as Exit
  // Config would.
  platform::SetOutsideEndShutdown(EndConfigRunFromOutside);
  RunConfigMenu();
  return 0;
}

}  // namespace setup::screens
