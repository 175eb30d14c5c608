/*
 * Finds files by name regardless of letter case. PathsMatching lists one folder and filters its
 * entries with a case-folded fnmatch. ResolveCase turns a plain name into a literal pattern for
 * that search and takes the first match in sorted order.
 */
#include "platform/host/case_names.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "platform/path_names.h"

namespace platform::host {

std::vector<std::string> PathsMatching(const std::string& pattern) try {
  std::vector<std::string> names;
  const std::string part = BaseName(pattern);
  DIR* d = opendir(FolderOf(pattern).c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // FNM_PERIOD keeps a wildcard from matching a leading dot, so hidden entries match only when
    // the pattern itself starts with a dot.
    if (fnmatch(part.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) {
      names.push_back(name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  const std::string prefix = FolderPrefix(pattern);
  for (std::string& name : names) name = prefix + name;
  return names;
} catch (const std::bad_alloc&) {
  return {};
}

std::string ResolveCase(const std::string& path) try {
  if (path.empty()) return {};
  struct stat st {};
  // lstat accepts a path that exists as written, even a dangling link, and returns it without
  // listing the folder.
  if (lstat(path.c_str(), &st) == 0) return path;
  const std::string base = BaseName(path);
  if (base.empty()) return {};
  // Match the name literally, letter case aside: escape wildcard characters.
  std::string literal = FolderPrefix(path);
  for (char c : base) {
    // Each wildcard character gets a backslash, so that for example A[1].TXT becomes the pattern
    // A\[1].TXT and matches only that name, in any case.
    if (c == '*' || c == '?' || c == '[' || c == '\\') literal += '\\';
    literal += c;
  }
  const std::vector<std::string> paths = PathsMatching(literal);
  return paths.empty() ? std::string() : paths.front();
} catch (const std::bad_alloc&) {
  return {};
}

}  // namespace platform::host
