/*
 * Each LibraryFunction links itself into its library's list as it is constructed; the library's
 * first Available call opens it with dlopen and resolves the whole list, keeping every address or
 * none, plus a message for later calls.
 */
#include "platform/dynload/loaded_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/command_line.h"

namespace platform::dynload {

LibraryFunction::LibraryFunction(LoadedLibrary& library, const char* name)
    : library_(library), name_(name) {
  // In the order of the source, so that the first one lacking is the one named.
  LibraryFunction** end = &library.functions_;
  while (*end != nullptr) end = &(*end)->next_;
  *end = this;
}

void* LibraryFunction::Address() {
  // A null address means the library was never opened or was turned down; Available opens it on
  // demand, and a refusal prints the problem and aborts.
  if (address_ == nullptr && !library_.Available()) {
    command_line::PrintNamedLine(stderr, library_.problem_);
    std::abort();
  }
  return address_;
}

bool LoadedLibrary::Available() {
  if (tried_) return handle_ != nullptr;
  tried_ = true;
  handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    std::snprintf(problem_, sizeof problem_, "%s", why != nullptr ? why : soname_);
    return false;
  }
  for (LibraryFunction* f = functions_; f != nullptr; f = f->next_) {
    f->address_ = dlsym(handle_, f->name_);
    if (f->address_ == nullptr) {
      std::snprintf(problem_, sizeof problem_, "%s lacks %s (too old a version?)", soname_,
                    f->name_);
      lacking_ = true;
      // Clears the addresses already found, so Address sees null and Available answers false from
      // tried_.
      for (LibraryFunction* g = functions_; g != nullptr; g = g->next_) g->address_ = nullptr;
      dlclose(handle_);
      handle_ = nullptr;
      return false;
    }
  }
  return true;
}

const char* LoadedLibrary::Problem() {
  return Available() ? "" : problem_;
}

const char* LoadedLibrary::TakeLackingNotice() {
  if (Available() || !lacking_ || lacking_told_) return nullptr;
  lacking_told_ = true;
  return problem_;
}

}  // namespace platform::dynload
