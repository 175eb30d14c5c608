#include "setup/catalogue/write_back.h"

#include "setup/catalogue/config_file.h"
#include "setup/catalogue/config_state.h"
#include "setup/catalogue/printer_export.h"
#include "storage/fileaccess.h"

namespace config {

bool ShutdownWriteBack(std::string* export_error) {
  if (storage::io.IoOk) ReadPrinterRecord(configState.HeaderBuffer.DefaultPrinterRecord);
  if (storage::io.IoOk) {
    configState.ExportLinesPerPage = configState.PrinterBuffer.LinesPerPage;
    DeriveCodeBytes();
    WriteHeaderRecord();
  }
  // After a failure the close must not raise a dialog of its own.
  if (!storage::io.IoOk) storage::io.DialogsEnabled = false;
  storage::CloseRecordFile(configFile.ConfigFile);
  storage::io.DialogsEnabled = true;
  return WritePrinterExport(export_error);
}

}  // namespace config
