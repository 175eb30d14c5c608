#pragma once
// movie.cfg without one printer: the bytes of the file a delete writes. Every
// other record keeps its bytes and its order, the records after the deleted
// one move up by one, and what points at records follows them: the header's
// record count, the default printer's record number and a free chain's links.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace catalogue {

// nullopt with *error (one line) when record is no printer of the file, is
// the default printer, or the file's frame cannot be renumbered (no header
// record, a damaged free chain).
std::optional<std::vector<uint8_t>> CatalogueWithoutPrinter(std::span<const uint8_t> file,
                                                            int32_t record, std::string* error);

}  // namespace catalogue
