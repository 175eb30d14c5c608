#pragma once
// The terminal graphics library (chafa), loaded on first use. Its functions
// are called as declared in <chafa.h>; this module defines them to open the
// library when first called.

namespace platform::dynload {

// Whether the library can be loaded (it is, then).
bool ChafaAvailable();
// "LIBRARY lacks FUNCTION", once, when an installed chafa is too old to use.
const char* ChafaLackingNotice();

}  // namespace platform::dynload
