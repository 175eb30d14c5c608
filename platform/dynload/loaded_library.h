#pragma once
// A shared library opened when a program first needs it rather than at
// start: a program that never shows a window or plays a sound never loads
// the libraries behind them.

#include <bit>

namespace platform::dynload {

class LoadedLibrary {
 public:
  // soname: the library's run-time name, as its package installs it.
  constexpr explicit LoadedLibrary(const char* soname) : soname_(soname) {}

  // Opens the library on the first call; false when it cannot be loaded.
  bool Available();
  // Why it cannot be loaded, for a message.
  const char* Problem();
  // The address of a function; ends the program with a message when the
  // library or the function is missing, which callers rule out by asking
  // Available first.
  void* Require(const char* name);

 private:
  const char* soname_;
  void* handle_ = nullptr;
  bool tried_ = false;
  char problem_[256] = {};
};

// The function of this type at the address Require gave.
template <typename Function>
Function AsFunction(void* address) {
  return std::bit_cast<Function>(address);
}

}  // namespace platform::dynload

// Defines the C function `name` to call the library's own function of the same
// name, looked up once on the first call. The declaration comes from the
// library's header, so the types cannot drift from it.
#define FB_FORWARD(library, ret, name, params, args)                                  \
  extern "C" ret(name) params {                                                       \
    static const auto real =                                                          \
        ::platform::dynload::AsFunction<decltype(&(name))>((library).Require(#name)); \
    return real args;                                                                 \
  }
