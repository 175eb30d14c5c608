#include "platform/dynload/terminfo.h"

#include <unistd.h>

#include "platform/dynload/loaded_library.h"

namespace platform::dynload {

namespace {

constinit LoadedLibrary libtinfo("libtinfo.so.6");
// Declared here rather than through <term.h>, whose macros name every
// capability as a plain word.
LibraryFunction setup_term(libtinfo, "setupterm");
LibraryFunction get_flag(libtinfo, "tigetflag");

using SetupTerm = int (*)(const char* term, int fd, int* error);
using GetFlag = int (*)(const char* name);

}  // namespace

bool TerminfoFlag(const char* name) {
  if (!libtinfo.Available()) return false;
  static const bool set_up = [] {
    int error = 0;
    // With an error variable given, nothing is printed and nothing ends.
    return AsFunction<SetupTerm>(setup_term.Address())(nullptr, STDOUT_FILENO, &error) == 0 &&
           error == 1;
  }();
  if (!set_up) return false;
  // 1: present; 0: absent; -1: not a boolean capability.
  return AsFunction<GetFlag>(get_flag.Address())(name) == 1;
}

}  // namespace platform::dynload
