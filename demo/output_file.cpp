#include "demo/output_file.h"

#include <string_view>

#include "platform/replace_file.h"

namespace demo {

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  platform::ReplacementFile out;
  return out.Begin(path, ".part", error) &&
         out.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   error) &&
         out.Commit(error);
}

}  // namespace demo
