/*
 * Keeps movie.cfg open as a record file in the global configFile and moves records between it and
 * the header and printer buffers of configState. Reads go through ReadInto, which looks at
 * storage::io.IoOk after the read so that a failed read leaves the buffer untouched; writes and
 * adds encode the buffer first and leave the outcome in storage::io. Paths come from
 * CataloguePath, and ReplaceConfigFile hands a whole new file to a ReplacementFile and commits it.
 */
#include "catalogue/config_file.h"

#include "catalogue/config_state.h"
#include "platform/host/dos_posix.h"
#include "platform/machine.h"
#include "storage/fileaccess.h"

namespace catalogue {

ConfigFileState configFile;

namespace {

// Reads record n and, only when it came whole, hands it to decode.
template <typename Decode>
void ReadInto(int16_t n, Decode decode) {
  RecordBytes bytes{};
  storage::ReadRecord(configFile.ConfigFile, n, bytes.data());
  // A failed or short read is not decoded, so the buffer keeps its earlier contents.
  if (storage::io.IoOk) decode(bytes);
}

}  // namespace

std::string CataloguePath(std::string_view name) {
  const std::string& folder = configState.CatalogueFolder;
  // The folder is joined to the name as it stands, so a non-empty CatalogueFolder must end in a
  // separator for the file to land inside it.
  return (folder.empty() ? platform::ProgramFolder() : folder) + std::string(name);
}

std::string ConfigFilePath() {
  return CataloguePath("movie.cfg");
}

std::string TemporaryIndexPath() {
  return CataloguePath("temp.fil");
}

bool ReplaceConfigFile(std::span<const uint8_t> bytes, platform::host::ReplacementFile* out,
                       std::string* error) {
  const std::string path = ConfigFilePath();
  // Resolving letter case first makes the replacement land on the existing file even when its name
  // differs in case; an empty result means no file was found, and the plain name is used.
  const std::string resolved = platform::host::PosixDos::ResolveCase(path);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The && chain runs the steps in order and stops at the first failure, with *error set by that
  // step.
  return out->Begin(resolved.empty() ? path : resolved, ".new", error,
                    platform::host::LinkAtTarget::kFollow) &&
         out->Write(text, error) && out->Commit(error);
}

void ReadHeaderRecord() {
  ReadInto(kHeaderRecord,
           [](const RecordBytes& b) { configState.HeaderBuffer = DecodeConfigHeader(b); });
}

void WriteHeaderRecord() {
  const RecordBytes bytes = EncodeConfigHeader(configState.HeaderBuffer);
  storage::WriteRecord(configFile.ConfigFile, kHeaderRecord, bytes.data());
}

void AddHeaderRecord() {
  const RecordBytes bytes = EncodeConfigHeader(configState.HeaderBuffer);
  // AddRecord reports the record it chose through n, which is not used further.
  int16_t n = 0;
  storage::AddRecord(configFile.ConfigFile, n, bytes.data());
}

void ReadPrinterRecord(int16_t n) {
  ReadInto(n, [](const RecordBytes& b) { configState.PrinterBuffer = DecodePrinterRecord(b); });
}

void WritePrinterRecord(int16_t n) {
  const RecordBytes bytes = EncodePrinterRecord(configState.PrinterBuffer);
  storage::WriteRecord(configFile.ConfigFile, n, bytes.data());
}

void AddPrinterRecord() {
  // setup never frees a record and the header is never free: a chain that
  // leads to it is damage, and the file grows instead.
  storage::RecordFile& file = configFile.ConfigFile;
  if (file.FreeHead == kHeaderRecord) {
    file.FreeHead = storage::kNoRecord;
    file.FreeCount = 0;
  }
  const RecordBytes bytes = EncodePrinterRecord(configState.PrinterBuffer);
  int16_t n = 0;
  storage::AddRecord(configFile.ConfigFile, n, bytes.data());
}

}  // namespace catalogue
