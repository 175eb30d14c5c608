/*
 * Follows the symbolic links of a path's last name, for up to kLinkHops + 1 hops, then makes only
 * the folder canonical, so a dangling link still gives the place it names.
 */
#include "platform/host/link_target.h"

#include <cerrno>
#include <filesystem>

namespace platform::host {

namespace {

namespace fs = std::filesystem;

constexpr int kLinkHops = 40;  // as many as the system follows

}  // namespace

std::string LinkTarget(const std::string& path, int* err) {
  int ignored = 0;
  int& why = err != nullptr ? *err : ignored;
  why = ENOENT;
  if (path.empty()) return {};
  fs::path file = path;
  std::error_code ec;
  int hop = 0;
  for (; hop <= kLinkHops && fs::is_symlink(file, ec); ++hop) {
    const fs::path next = fs::read_symlink(file, ec);
    if (ec) {
      why = ec.value();
      return {};
    }
    // A relative link target is taken from the link's own folder: a/l pointing to b gives a/b.
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  if (hop > kLinkHops) {
    why = ELOOP;
    return {};
  }
  const fs::path folder =
      fs::canonical(file.has_parent_path() ? file.parent_path() : fs::path("."), ec);
  if (ec) {
    why = ec.value();
    return {};
  }
  why = 0;
  return (folder / file.filename()).string();
}

}  // namespace platform::host
