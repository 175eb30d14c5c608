#include "setup/screens/program.h"

#include "fieldedit/field_editor.h"
#include "setup/catalogue/catalogue_lock.h"
#include "setup/screens/config_menu.h"
#include "setup/catalogue/config_state.h"
#include "storage/fileaccess.h"
#include "tui/diskerror.h"
#include "tui/toolkit.h"

namespace config {

int RunSetupProgram(const std::vector<std::string>& args, const std::string& catalogueFolder) {
  tui::InitToolkit();
  storage::InitFileAccess();
  storage::SetDiskErrorPolicy(tui::RunDiskErrorDialog);
  fieldedit::InitFieldEditor();
  InitConfigState();
  configState.CatalogueFolder = catalogueFolder;
  ChooseDisplayKind(args);
  if (!TakeCatalogueForRun()) return kExitCatalogueInUse;
  RunConfigMenu();
  return 0;
}

}  // namespace config
