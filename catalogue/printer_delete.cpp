/*
 * Deletes a printer by building the bytes of movie.cfg without its record and replacing the whole
 * file. The in-run path first writes and closes the open file. After trying the deletion it
 * reopens the file and rereads the header.
 */
#include "catalogue/printer_delete.h"

#include <optional>
#include <vector>

#include "catalogue/catalogue_delete.h"
#include "catalogue/config_file.h"
#include "catalogue/config_records.h"
#include "platform/host/replace_file.h"
#include "storage/fileaccess.h"

namespace catalogue {

bool DeletePrinterRecord(const CatalogueImage& image, int32_t record, DeleteFailure* failure) {
  std::string why;
  const std::optional<std::vector<uint8_t>> bytes =
      CatalogueWithoutPrinter(image.bytes, record, &why);
  if (!bytes) {
    // The same reason goes into the line, after the file's path, and on its own into reason.
    failure->line = ConfigFilePath() + ": " + why;
    failure->reason = why;
    return false;
  }
  platform::host::ReplacementFile out;
  if (ReplaceConfigFile(*bytes, &out, &failure->line)) return true;
  failure->reason = out.FailureReason();
  // The replacement can be in place even though the call failed, so deleted reports it.
  failure->deleted = out.InPlace();
  return false;
}

bool DeletePrinterInRun(int16_t record, DeleteFailure* failure) {
  WriteHeaderRecord();
  // Closing happens only after a good header write; a failed write or close returns here, before
  // any replacement.
  if (storage::io.IoOk) storage::CloseRecordFile(configFile.ConfigFile);
  if (!storage::io.IoOk) {
    failure->line = "cannot write " + ConfigFilePath();
    return false;
  }
  bool deleted = false;
  if (const std::optional<CatalogueImage> image = ReadCatalogueImage(&failure->line)) {
    deleted = DeletePrinterRecord(*image, record, failure);
  }
  // Reading the image can fail with only a line; the text after its last ": " then serves as
  // reason. For example, "path: no such file" gives "no such file".
  if (!deleted && failure->reason.empty()) {
    // A line without the system's words: its last part says enough.
    const size_t colon = failure->line.rfind(": ");
    failure->reason = colon == std::string::npos ? failure->line : failure->line.substr(colon + 2);
  }
  // The file is reopened whether or not the printer went, and the header is reread only when the
  // open succeeded, so the default's new number is picked up.
  storage::OpenRecordFile(configFile.ConfigFile, ConfigFilePath(), kConfigRecordLength);
  if (storage::io.IoOk) ReadHeaderRecord();
  return deleted;
}

}  // namespace catalogue
