/*
 * Walks the free-record chain of movie.cfg, starting at the head word in record 0 and following
 * each record's first word to the next.
 */
#include "catalogue/free_chain.h"

#include "catalogue/config_records.h"

namespace catalogue {

std::optional<std::vector<int32_t>> FreeChain(std::span<const uint8_t> file) {
  constexpr size_t kRecord = kConfigRecordLength;
  const auto records = static_cast<int32_t>(file.size() / kRecord);
  std::vector<bool> seen(static_cast<size_t>(records), false);
  std::vector<int32_t> chain;
  for (int32_t link = WordAt(file, kFreeHeadAt); link != kChainEnd;
       link = WordAt(file, static_cast<size_t>(link) * kRecord)) {
    // Nullopt ends the walk for any negative link other than -1, either header record, a link at
    // or past the count of whole records, or a repeat.
    if (link <= kHeaderRecord || link >= records || seen[static_cast<size_t>(link)]) {
      return std::nullopt;
    }
    seen[static_cast<size_t>(link)] = true;
    chain.push_back(link);
  }
  return chain;
}

}  // namespace catalogue
