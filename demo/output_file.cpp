/*
 * Views the bytes as characters and hands them, with the suffix .part, to the host's replace-file
 * call, returning its result.
 */
#include "demo/output_file.h"

#include <string_view>

#include "platform/host/replace_file.h"

namespace demo {

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  return platform::host::ReplaceFileWith(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ".part",
      error);
}

}  // namespace demo
