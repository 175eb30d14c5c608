#pragma once
// The chain of free records in movie.cfg's frame: its head and count in the
// record-file header (record 0), each link in the first two bytes of the
// record before it, -1 in the last.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace catalogue {

// Where record 0 keeps the chain and the record count.
constexpr size_t kFreeHeadAt = 0;
constexpr size_t kFreeCountAt = 2;
constexpr size_t kStoredCountAt = 6;

// The records of the free chain in its order; nullopt when it leaves the
// file, reaches the header record or loops. The file must hold record 0.
std::optional<std::vector<int32_t>> FreeChain(std::span<const uint8_t> file);

}  // namespace catalogue
