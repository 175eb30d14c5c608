#include "setup/batch/batch_start.h"

#include "catalogue/config_state.h"
#include "storage/fileaccess.h"

namespace config {

void StartBatchSetup(const std::string& folder) {
  storage::InitFileAccess();
  storage::io.DialogsEnabled = false;
  InitConfigState();
  configState.CatalogueFolder = folder;
}

}  // namespace config
