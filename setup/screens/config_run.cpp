#include "setup/screens/config_run.h"

#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "platform/dos.h"
#include "storage/fileaccess.h"
#include "tui/diskerror.h"
#include "tui/messagebox.h"
#include "tui/screensave.h"
#include "tui/toolkit.h"

namespace setup::screens {

using namespace catalogue;

namespace {

// How far the run has come: what an end from outside may still write.
enum class RunStage { kOpening, kMenu, kEnded };
RunStage g_stage = RunStage::kOpening;

bool IoOk() {
  return storage::io.IoOk;
}

int32_t DataRecords() {
  return storage::RecordCount(configFile.ConfigFile) - 1;
}

// Asks whether to create the missing movie.cfg; false when the user declines.
bool CreateOnRequest() {
  tui::KeyCode answer = tui::KeyNone;
  tui::ShowMessageBox(tui::message::kConfigMissing, tui::kBoxQuestion, 10, 10, answer);
  if (answer != tui::AnswerYes) return false;
  storage::CreateRecordFile(configFile.ConfigFile, ConfigFilePath(), kConfigRecordLength);
  storage::ClearExpectedErrors();
  return true;
}

}  // namespace

void OpenConfigRun() {
  g_stage = RunStage::kOpening;
  tui::CursorHide();
  storage::ExpectError(platform::dos_error::kFileNotFound);
  storage::OpenRecordFile(configFile.ConfigFile, ConfigFilePath(), kConfigRecordLength);
  if (storage::io.LastError == platform::dos_error::kFileNotFound && !CreateOnRequest()) {
    storage::io.IoOk = false;
    configState.ExportLinesPerPage = kNewLinesPerPage;
    configState.CreationDeclined = true;
    g_stage = RunStage::kMenu;
    return;
  }
  // A file without its header record, new or found so, gets a new one; else the
  // default printer would be added where the header belongs.
  if (DataRecords() < 1 && IoOk()) {
    configState.HeaderBuffer = NewConfigHeader();
    AddHeaderRecord();
  }
  if (DataRecords() < 2 && IoOk()) {
    ResetPrinterRecord();
    configState.PrinterBuffer.PrinterName = Padded20("Default Printer");
    AddPrinterRecord();
  }
  if (IoOk()) ReadHeaderRecord();
  if (IoOk()) ReadPrinterRecord(configState.HeaderBuffer.DefaultPrinterRecord);
  g_stage = RunStage::kMenu;
}

void EndConfigRun() {
  if (g_stage != RunStage::kMenu) return;
  g_stage = RunStage::kEnded;
  ShutdownWriteBack();
}

void EndConfigRunFromOutside() {
  if (g_stage != RunStage::kMenu || tui::DiskErrorDialogOpen()) return;
  // No one is there to answer a dialog: a failure ends the write quietly.
  storage::io.DialogsEnabled = false;
  EndConfigRun();
}

bool RunAbandoned() {
  return !IoOk();
}

void DeleteTemporaryIndex() {
  tui::DeleteIfExists(TemporaryIndexPath());
}

std::string DefaultPrinterNameForScreen() {
  return Padded20(configState.HeaderBuffer.DefaultPrinterName.View()).Str();
}

}  // namespace setup::screens
