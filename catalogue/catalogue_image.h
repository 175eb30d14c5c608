#pragma once
// movie.cfg as bytes in memory, read without opening it for writing: what the
// modes that only look at a catalogue work on.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/config_records.h"

namespace catalogue {

struct CatalogueImage {
  std::vector<uint8_t> bytes;

  // Whole records; a part record at the end does not count.
  int32_t WholeRecords() const { return static_cast<int32_t>(bytes.size() / kConfigRecordLength); }
  bool HasRecord(int32_t n) const { return n >= 0 && n < WholeRecords(); }
  // n must be a whole record.
  std::span<const uint8_t, kConfigRecordLength> Record(int32_t n) const {
    return std::span<const uint8_t, kConfigRecordLength>(
        bytes.data() + static_cast<size_t>(n) * kConfigRecordLength, kConfigRecordLength);
  }
};

// The largest movie.cfg there can be: record numbers are 16-bit.
constexpr size_t kLargestCatalogueBytes = size_t{32768} * kConfigRecordLength;

// Reads the catalogue's movie.cfg. Empty with *error (one line, naming the
// file) when it is missing (and *missing set, when given), unreadable or
// larger than a catalogue can be.
std::optional<CatalogueImage> ReadCatalogueImage(std::string* error, bool* missing = nullptr);

// The header record (record 1); nullopt when the file has none.
std::optional<ConfigHeader> HeaderOf(const CatalogueImage& image);
// The printer at record n; nullopt unless n is a whole record from 2 on.
std::optional<PrinterRecord> PrinterAt(const CatalogueImage& image, int32_t n);

}  // namespace catalogue
