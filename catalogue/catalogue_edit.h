#pragma once
// movie.cfg edited in memory, for a mode that writes it whole: printers
// written in place or added as the record file adds a record (the free chain
// first, then the end of the file), the default printer chosen as Select
// Printer chooses one, and the record-file header left as the close of a run
// leaves it. Nothing here touches a file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/config_records.h"
#include "storage/recordfile.h"

namespace catalogue {

// The highest record number a record file can give.
constexpr int32_t kLastPossibleRecord = storage::kMaxRecords - 1;
// The most printers a catalogue holds: records 2 to kLastPossibleRecord.
constexpr int32_t kMostPrinters = kLastPossibleRecord - kFirstPrinter + 1;

class CatalogueEdit {
 public:
  // An existing catalogue; nullopt with *error (one line) when its frame
  // cannot take a printer: no header record, or a damaged free chain.
  static std::optional<CatalogueEdit> Of(std::span<const uint8_t> file, std::string* error);
  // A new catalogue: a fresh record-file header and a new file's header
  // record, no printer yet.
  static CatalogueEdit New();

  // Every printer record dropped and the free chain emptied; record 0's other
  // bytes and the header record stay.
  void DropPrinters();

  // The record number the printer was written at; 0 when the file already
  // holds the most records there can be.
  int32_t Add(const PrinterRecord& printer);
  // record must hold a printer.
  void Put(int32_t record, const PrinterRecord& printer);
  // The header's default printer: that record's number and its name.
  void MakeDefault(int32_t record);

  int32_t Records() const { return static_cast<int32_t>(bytes_.size() / kConfigRecordLength); }
  bool HoldsPrinter(int32_t record) const { return record >= kFirstPrinter && record < Records(); }
  PrinterRecord Printer(int32_t record) const;
  ConfigHeader Header() const;

  // The file's bytes, its record count as a close writes it.
  std::vector<uint8_t> Bytes() const;

 private:
  explicit CatalogueEdit(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::span<const uint8_t, kConfigRecordLength> Record(int32_t n) const;
  void PutRecord(int32_t n, const RecordBytes& record);

  std::vector<uint8_t> bytes_;
};

}  // namespace catalogue
