#pragma once
// The parts of a slash-separated path, spelled once for every floor.

#include <string>
#include <string_view>

namespace platform {

// The last part of a path, after its last '/'; the whole path when it has none.
inline std::string BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Whether the path names a folder before its last part.
inline bool HasFolder(std::string_view path) {
  return path.find('/') != std::string_view::npos;
}

// The folder holding the last part of a path: "." for a bare name, "/" for a
// name in the root, otherwise everything before the last '/'.
inline std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

// Everything up to and including the last '/'; empty for a bare name, so that
// prefix + name is the name beside the path's last part.
inline std::string FolderPrefix(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view()
                                                     : path.substr(0, slash + 1));
}

// A name inside a folder as FolderOf gives it.
inline std::string InFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  return path + std::string(name);
}

}  // namespace platform
