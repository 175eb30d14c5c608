#include "platform/dynload/loaded_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::dynload {

bool LoadedLibrary::Available() {
  if (!tried_) {
    tried_ = true;
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = dlerror();
      std::snprintf(problem_, sizeof problem_, "%s", why != nullptr ? why : soname_);
    }
  }
  return handle_ != nullptr;
}

const char* LoadedLibrary::Problem() {
  return Available() ? "" : problem_;
}

void* LoadedLibrary::Require(const char* name) {
  if (!Available()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem_);
    std::abort();
  }
  void* address = dlsym(handle_, name);
  if (address == nullptr) {
    std::fprintf(stderr, "%s: %s lacks %s\n", program_invocation_short_name, soname_, name);
    std::abort();
  }
  return address;
}

}  // namespace platform::dynload
