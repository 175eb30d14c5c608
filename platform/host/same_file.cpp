#include "platform/host/same_file.h"

#include <sys/stat.h>

namespace platform {

std::string OutputOverInput(const std::string& output, std::initializer_list<std::string> inputs) {
  struct stat out {};
  if (stat(output.c_str(), &out) != 0) return "";
  for (const std::string& input : inputs) {
    struct stat in {};
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      return output + " is " + input + " itself: give another name for the output";
    }
  }
  return "";
}

}  // namespace platform
