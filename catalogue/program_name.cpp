/*
 * A function-local static holds the name, set to "setup" on first use whatever the initialization
 * order; SetProgramName replaces it for every later ProgramName call.
 */
#include "catalogue/program_name.h"

#include <utility>

namespace catalogue {

namespace {

std::string& Name() {
  static std::string name = "setup";
  return name;
}

}  // namespace

void SetProgramName(std::string name) {
  Name() = std::move(name);
}

const std::string& ProgramName() {
  return Name();
}

}  // namespace catalogue
