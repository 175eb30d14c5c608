#pragma once
// The DOS shell: the command interpreter (or another program) run from inside
// a screen, which comes back as it was left.

#include <string_view>

namespace tui {

// ".dos" runs the command interpreter that COMSPEC names; any other name is
// run as a program.
void RunShell(std::string_view name);

}  // namespace tui
