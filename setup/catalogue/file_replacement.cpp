/*
 * Replaces an existing file whole. It resolves the path's letter case and links, copies the old
 * file's permission bits onto the new file, and writes through the platform's replacement file,
 * which is committed only after the write succeeds.
 */
#include "setup/catalogue/file_replacement.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/host/dos_posix.h"
#include "platform/host/replace_file.h"

namespace config {

bool ReplaceFileWhole(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  const std::string resolved = platform::PosixDos::ResolveCase(path);
  std::error_code ec;
  const std::filesystem::path target =
      std::filesystem::canonical(resolved.empty() ? path : resolved, ec);
  if (ec) {
    *error = "cannot find " + path + ": " + ec.message();
    return false;
  }
  struct stat old {};
  if (stat(target.c_str(), &old) != 0) {
    *error = "cannot read " + target.string() + ": " + std::strerror(errno);
    return false;
  }
  // An abandoned replacement removes its new file when it goes.
  platform::ReplacementFile out;
  if (!out.Begin(target.string(), ".new", error)) return false;
  // Only the permission bits (07777) of the old file are copied, and they are set before any bytes
  // are written.
  if (fchmod(out.Descriptor(), old.st_mode & 07777) != 0) {
    *error = "cannot write " + out.TemporaryPath() + ": " + std::strerror(errno);
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Commit runs only after Write has succeeded.
  return out.Write(text, error) && out.Commit(error);
}

}  // namespace config
