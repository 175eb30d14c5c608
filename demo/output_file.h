#pragma once
// Writes a generated file whole: into PATH.part first, renamed over PATH only
// once every byte is on disk, so a failed run never leaves half a file.

#include <cstdint>
#include <span>
#include <string>

namespace demo {

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

}  // namespace demo
