/*
 * Ends a run through shared state. While I/O is still good it rereads the default printer, copies
 * its lines per page for the export, derives the code bytes and writes the header. It then closes
 * the file and writes the export, unless ExportKeptAfterDecline keeps the existing one.
 */
#include "catalogue/write_back.h"

#include "catalogue/config_file.h"
#include "catalogue/config_state.h"
#include "catalogue/printer_export.h"
#include "platform/host/dos_posix.h"
#include "storage/fileaccess.h"

namespace catalogue {

bool ShutdownWriteBack(std::string* export_error) {
  if (storage::io.IoOk) ReadPrinterRecord(configState.HeaderBuffer.DefaultPrinterRecord);
  // IoOk is tested again because the read can fail.
  if (storage::io.IoOk) {
    configState.ExportLinesPerPage = configState.PrinterBuffer.LinesPerPage;
    DeriveCodeBytes();
    WriteHeaderRecord();
  }
  // After a failure the close must not raise a dialog of its own.
  const bool dialogs = storage::io.DialogsEnabled;
  if (!storage::io.IoOk) storage::io.DialogsEnabled = false;
  storage::CloseRecordFile(configFile.ConfigFile);
  // The caller's setting is restored once the close is done.
  storage::io.DialogsEnabled = dialogs;
  // When the existing export is kept, this returns true without writing.
  if (!ExportKeptAfterDecline().empty()) return true;
  return WritePrinterExport(export_error);
}

std::string ExportKeptAfterDecline() {
  if (!configState.CreationDeclined) return {};
  const std::string existing = platform::host::PosixDos::ResolveCase(CataloguePath("fbprint.cfg"));
  if (existing.empty()) return {};
  return existing + " is left as it was: movie.cfg was not created";
}

}  // namespace catalogue
