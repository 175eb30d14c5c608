#include "demo/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace demo {

bool WriteOutputFile(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    *error = part + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int saved_errno = errno;
  if (std::fclose(f) != 0 || !written) {
    *error = part + ": " + std::strerror(written ? errno : saved_errno);
    std::remove(part.c_str());
    return false;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    *error = path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
