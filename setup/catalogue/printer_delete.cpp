/*
 * Deletes a printer by building the catalogue bytes without its record and replacing the config
 * file whole. DeletePrinterInRun wraps this for a run that holds the file open. It writes the
 * header and closes the file first, then reopens the file and reads the header back, whatever the
 * delete's outcome.
 */
#include "setup/catalogue/printer_delete.h"

#include <optional>
#include <vector>

#include "setup/catalogue/catalogue_delete.h"
#include "setup/catalogue/config_file.h"
#include "setup/catalogue/config_records.h"
#include "setup/catalogue/file_replacement.h"
#include "storage/fileaccess.h"

namespace config {

bool DeletePrinterRecord(const CatalogueImage& image, int32_t record, std::string* error) {
  std::string why;
  const std::optional<std::vector<uint8_t>> bytes =
      CatalogueWithoutPrinter(image.bytes, record, &why);
  if (!bytes) {
    *error = ConfigFilePath() + ": " + why;
    return false;
  }
  return ReplaceFileWhole(ConfigFilePath(), *bytes, error);
}

bool DeletePrinterInRun(int16_t record, std::string* error) {
  WriteHeaderRecord();
  // The file is closed only after the header has been written successfully.
  if (storage::io.IoOk) storage::CloseRecordFile(configFile.ConfigFile);
  if (!storage::io.IoOk) {
    *error = "cannot write " + ConfigFilePath();
    return false;
  }
  bool deleted = false;
  if (const std::optional<CatalogueImage> image = ReadCatalogueImage(error)) {
    deleted = DeletePrinterRecord(*image, record, error);
  }
  // The file is reopened on both outcomes. deleted says only whether the replacement succeeded.
  storage::OpenRecordFile(configFile.ConfigFile, ConfigFilePath(), kConfigRecordLength);
  if (storage::io.IoOk) ReadHeaderRecord();
  return deleted;
}

}  // namespace config
