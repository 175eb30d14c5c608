/*
 * Makes a copy of an installed shared library in which one function's name is altered. The library
 * is located through the dynamic loader and its whole file is read into memory. Every NUL-bounded
 * occurrence of the name is rewritten in place, and the result is written into the given folder
 * under the soname.
 */
#include "tests/e2e/outdated_library.h"

#include <dlfcn.h>
#include <link.h>

#include <fstream>
#include <iterator>

namespace e2e {

namespace {

// Opens soname the way the dynamic loader would and reads the file path it resolved to from the
// link map. Returns empty when the library cannot be opened; the handle is closed before returning
// either way.
std::string InstalledPath(const std::string& soname) {
  void* handle = dlopen(soname.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) return {};
  link_map* map = nullptr;
  std::string path;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) path = map->l_name;
  dlclose(handle);
  return path;
}

}  // namespace

bool WriteLibraryLacking(const std::string& soname, const std::string& function,
                         const std::filesystem::path& dir, std::string* error) {
  const std::string path = InstalledPath(soname);
  if (path.empty()) {
    *error = soname + " is not installed";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name as the string table holds it, ended by NUL on both sides; its
  // last letter changed, it names a function nobody looks for.
  const std::string name = std::string(1, '\0') + function + '\0';
  size_t found = 0;
  // Every match is changed, so a name held in more than one string table is gone from all of them;
  // each search resumes one byte past the last match.
  for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
    // name.size() - 2 is the function's last letter, just before the closing NUL: for "foo" name
    // is 5 bytes, so at + 3, the second 'o', becomes '~'. The file keeps its length, so no offset
    // in it moves.
    bytes[at + name.size() - 2] = '~';
    ++found;
  }
  if (found == 0) {
    *error = path + " has no function " + function;
    return false;
  }
  std::ofstream out(dir / soname, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) *error = "cannot write " + (dir / soname).string();
  return static_cast<bool>(out);
}

}  // namespace e2e
