#include "catalogue/catalogue_delete.h"

#include "catalogue/config_records.h"
#include "catalogue/free_chain.h"
#include "catalogue/program_name.h"
#include "platform/little_endian.h"

namespace catalogue {

namespace {

constexpr size_t kRecord = kConfigRecordLength;
// Where the header record keeps the default printer's number.
constexpr size_t kDefaultRecordAt = kRecord + header_offset::kDefaultRecord;

void PutWord(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  platform::WriteLe16(&bytes[at], static_cast<uint16_t>(value));
}

}  // namespace

std::optional<std::vector<uint8_t>> CatalogueWithoutPrinter(std::span<const uint8_t> file,
                                                            int32_t record, std::string* error) {
  const auto records = static_cast<int32_t>(file.size() / kRecord);
  if (records <= kHeaderRecord) {
    *error = "it holds no header record (see " + ProgramName() + " --check)";
    return std::nullopt;
  }
  if (record < kFirstPrinter || record >= records) {
    *error = "record " + std::to_string(record) + " holds no printer";
    return std::nullopt;
  }
  const int32_t defaultRecord = WordAt(file, kDefaultRecordAt);
  if (record == defaultRecord) {
    *error = "record " + std::to_string(record) +
             " is the default printer; select another printer first";
    return std::nullopt;
  }
  const std::optional<std::vector<int32_t>> chain = FreeChain(file);
  if (!chain) {
    *error = "its free-record chain is damaged (see " + ProgramName() + " --check)";
    return std::nullopt;
  }

  const size_t cut = static_cast<size_t>(record) * kRecord;
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(cut + kRecord), file.end());

  auto moved = [record](int32_t n) { return n > record ? n - 1 : n; };
  PutWord(out, kStoredCountAt, records - 1);
  if (defaultRecord > record) PutWord(out, kDefaultRecordAt, defaultRecord - 1);
  // The chain keeps its order, less the deleted record, each link renumbered.
  size_t linkAt = kFreeHeadAt;
  for (int32_t link : *chain) {
    if (link == record) {
      PutWord(out, kFreeCountAt, WordAt(file, kFreeCountAt) - 1);
      continue;
    }
    PutWord(out, linkAt, moved(link));
    linkAt = static_cast<size_t>(moved(link)) * kRecord;
  }
  PutWord(out, linkAt, kChainEnd);
  return out;
}

}  // namespace catalogue
