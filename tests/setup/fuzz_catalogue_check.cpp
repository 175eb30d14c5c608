// Fuzzes the checker of a movie.cfg that came from elsewhere, and the
// deletion of a printer, which renumbers what the file's bytes point at: both
// work on the bytes alone, so this target runs fast enough to cover them deeply.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "setup/catalogue/catalogue_check.h"
#include "setup/catalogue/catalogue_delete.h"
#include "setup/catalogue/config_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  constexpr size_t kRecord = config::kConfigRecordLength;
  // A missing header or printer record is reported where it would begin.
  const size_t lastOffset = std::max<size_t>(size, 2 * kRecord);
  const std::vector<config::CatalogueProblem> problems = config::CheckCatalogue(file);
  for (const config::CatalogueProblem& p : problems) {
    if (p.offset > lastOffset || p.what.empty()) std::abort();
  }

  // The record to delete comes from the last byte: any printer, or none.
  const auto records = static_cast<int32_t>(size / kRecord);
  const int32_t record = size == 0 ? 0 : 1 + data[size - 1] % std::max(records, 1);
  std::string error;
  const auto rest = config::CatalogueWithoutPrinter(file, record, &error);
  if (!rest) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (record < 2 || record >= records || rest->size() != size - kRecord) std::abort();
  // A sound file stays sound: every number that pointed at a record follows it.
  if (problems.empty() && !config::CheckCatalogue(*rest).empty()) std::abort();
  return 0;
}
