#pragma once
// What is wrong with a movie.cfg, found by reading its bytes alone: the
// record frame (length, header counts, free chain), the header record's
// default printer, and every printer's length bytes, port and notations.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace catalogue {

struct CatalogueProblem {
  int32_t record;  // the record the bytes lie in
  size_t offset;   // from the start of the file
  std::string what;
};

enum class CatalogueState {
  kClosed,         // as a finished run leaves it
  kOpenElsewhere,  // a setup is at work on it
};

// In the order of their offsets; empty for a sound file. A catalogue open
// elsewhere is judged by what a run keeps right while it works: the record
// counts, the free chain and the default printer's name are written back
// only when it ends, and its last record may be half written.
std::vector<CatalogueProblem> CheckCatalogue(std::span<const uint8_t> file,
                                             CatalogueState state = CatalogueState::kClosed);

}  // namespace catalogue
