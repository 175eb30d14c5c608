// Fuzzes the listing of a movie.cfg that came from elsewhere, with its code
// conversions, as text and as JSON.

#include <cstdint>
#include <cstdlib>

#include "setup/catalogue/catalogue_image.h"
#include "setup/catalogue/printer_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
