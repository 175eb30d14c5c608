/*
 * Starts the file layer with its dialogs off, then a fresh configuration state holding the
 * catalogue folder.
 */
#include "setup/batch/batch_start.h"

#include "catalogue/config_state.h"
#include "storage/fileaccess.h"

namespace setup::batch {

using namespace catalogue;

void StartBatchSetup(const std::string& folder) {
  storage::InitFileAccess();
  storage::io.DialogsEnabled = false;
  InitConfigState();
  configState.CatalogueFolder = folder;
}

}  // namespace setup::batch
