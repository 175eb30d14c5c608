#pragma once
// A shared library opened when a program first needs it rather than at
// start: a program that never shows a window or plays a sound never loads
// the libraries behind them. Every function the programs call in it is looked
// up as it is opened, so that an older library without one of them is turned
// down whole, with one line to say so, rather than ending the program at the
// first call of the missing function.

#include <bit>

namespace platform::dynload {

class LoadedLibrary;

// One function of a library that the programs call; registered with its
// library before main, found when the library is opened.
class LibraryFunction {
 public:
  LibraryFunction(LoadedLibrary& library, const char* name);
  LibraryFunction(const LibraryFunction&) = delete;
  LibraryFunction& operator=(const LibraryFunction&) = delete;

  // The function's address. Callers ask the library's Available first; one
  // that did not, on a library that cannot be used, ends the program.
  void* Address();

 private:
  friend class LoadedLibrary;
  LoadedLibrary& library_;
  const char* name_;
  void* address_ = nullptr;
  LibraryFunction* next_ = nullptr;
};

class LoadedLibrary {
 public:
  // soname: the library's run-time name, as its package installs it.
  constexpr explicit LoadedLibrary(const char* soname) : soname_(soname) {}

  // Opens the library and finds every registered function on the first call;
  // false when it cannot be loaded or lacks one of them.
  bool Available();
  // Why it cannot be used, naming it (and the function it lacks), for a message.
  const char* Problem();
  // The problem, once, when the library is installed but lacks a function
  // (too old a version): worth a line even where a missing library is
  // passed over in silence. nullptr otherwise and every later time.
  const char* TakeLackingNotice();

 private:
  friend class LibraryFunction;
  const char* soname_;
  void* handle_ = nullptr;
  bool tried_ = false;
  bool lacking_ = false;
  bool lacking_told_ = false;
  LibraryFunction* functions_ = nullptr;
  char problem_[256] = {};
};

// The function of this type at the address a LibraryFunction gave.
template <typename Function>
Function AsFunction(void* address) {
  return std::bit_cast<Function>(address);
}

}  // namespace platform::dynload

// Registers the C function `name` of `library`; FB_CALL_REGISTERED calls it.
#define FB_REGISTER(library, name)                                           \
  namespace {                                                                \
  ::platform::dynload::LibraryFunction fb_function_##name((library), #name); \
  }

#define FB_CALL_REGISTERED(name) \
  ::platform::dynload::AsFunction<decltype(&(name))>(fb_function_##name.Address())

// Defines the C function `name` to call the library's own function of the same
// name. The declaration comes from the library's header, so the types cannot
// drift from it.
#define FB_FORWARD(library, ret, name, params, args) \
  FB_REGISTER(library, name)                         \
  extern "C" ret(name) params {                      \
    return FB_CALL_REGISTERED(name) args;            \
  }
