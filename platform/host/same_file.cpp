/*
 * Compares device and inode numbers from stat, which follows links, so the output matches an input
 * reached under any name.
 */
#include "platform/host/same_file.h"

#include <sys/stat.h>

#include "platform/host/case_names.h"

namespace platform::host {

std::string OutputOverInput(const std::string& output, std::initializer_list<std::string> inputs) {
  struct stat out {};
  if (output.empty() || stat(output.c_str(), &out) != 0) return {};
  for (const std::string& input : inputs) {
    const std::string opened = ResolveCase(input);
    struct stat in {};
    // An input that cannot be resolved or stat'd is skipped, not reported.
    if (opened.empty() || stat(opened.c_str(), &in) != 0) continue;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      return "the output " + output + " is the input " + input + "; it is not written over";
    }
  }
  return {};
}

}  // namespace platform::host
