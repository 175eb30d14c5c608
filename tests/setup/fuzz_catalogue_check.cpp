// Fuzzes the checker of a movie.cfg that came from elsewhere: it works on the
// bytes alone, so this target runs fast enough to cover it deeply.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "setup/catalogue/catalogue_check.h"
#include "setup/catalogue/config_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  // A missing header or printer record is reported where it would begin.
  const size_t lastOffset = std::max<size_t>(size, 2 * config::kConfigRecordLength);
  for (const config::CatalogueProblem& p : config::CheckCatalogue(file)) {
    if (p.offset > lastOffset || p.what.empty()) std::abort();
  }
  return 0;
}
