#pragma once
// What is wrong with a movie.cfg, found by reading its bytes alone: the
// record frame (length, header counts, free chain), the header record's
// default printer, and every printer's length bytes, port and notations.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace config {

struct CatalogueProblem {
  int32_t record;  // the record the bytes lie in
  size_t offset;   // from the start of the file
  std::string what;
};

// In the order of their offsets; empty for a sound file.
std::vector<CatalogueProblem> CheckCatalogue(std::span<const uint8_t> file);

}  // namespace config
