#pragma once
// movie.cfg in the catalogue folder: the record file open from the opening of the
// run to its shutdown, and its records read into and written from the
// configuration state. Every access is guarded; callers read storage::io.IoOk.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/replace_file.h"
#include "storage/recordfile.h"

namespace catalogue {

struct ConfigFileState {
  storage::RecordFile ConfigFile;
};

extern ConfigFileState configFile;

// The catalogue folder (configState.CatalogueFolder, else the program's own
// folder) followed by name.
std::string CataloguePath(std::string_view name);
std::string ConfigFilePath();      // movie.cfg
std::string TemporaryIndexPath();  // temp.fil

// movie.cfg replaced whole by bytes through out, in one step: the name in any
// letter case as the file layer opens it, a link followed to the catalogue it
// names, the file's mode kept; made new when there is none. False with
// *error (one line); out then tells whether the new file is in place.
bool ReplaceConfigFile(std::span<const uint8_t> bytes, platform::host::ReplacementFile* out,
                       std::string* error);

// Record 1 into / from the header buffer. A failed read leaves the buffer as it was.
void ReadHeaderRecord();
void WriteHeaderRecord();
void AddHeaderRecord();
// Record n into / from the printer buffer.
void ReadPrinterRecord(int16_t n);
void WritePrinterRecord(int16_t n);
void AddPrinterRecord();

}  // namespace catalogue
