#pragma once
// The name setup was started as (fb-setup when installed), for the messages
// that tell the user what to run: they name the program the user has.

#include <string>

namespace catalogue {

void SetProgramName(std::string name);
// "setup" until set.
const std::string& ProgramName();

}  // namespace catalogue
