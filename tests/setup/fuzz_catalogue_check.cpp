// Fuzzes what the modes for scripts read from a movie.cfg that came from
// elsewhere: the checker, and the listing with its code conversions, as text
// and as JSON.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "setup/catalogue_check.h"
#include "setup/catalogue_image.h"
#include "setup/printer_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  // A missing header or printer record is reported where it would begin.
  const size_t lastOffset = std::max<size_t>(size, 2 * config::kConfigRecordLength);
  for (const config::CatalogueProblem& p : config::CheckCatalogue(file)) {
    if (p.offset > lastOffset || p.what.empty()) std::abort();
  }
  config::CatalogueImage image;
  image.bytes.assign(data, data + size);
  const auto printers = config::ListPrinters(image);
  const std::string lines = config::PrinterLines(printers);
  // Every printer on a line of its own: no field may break one.
  size_t breaks = 0;
  for (const char c : lines) breaks += c == '\n' ? 1 : 0;
  if (breaks != printers.size()) std::abort();
  const std::string json = config::PrinterJson(printers);
  if (json.empty() || json.front() != '[') std::abort();
  return 0;
}
