/*
 * Writes exit lines straight to stderr and ends the process with std::exit, which runs exit
 * handlers.
 */
#include "platform/host/stderr_session.h"

#include <cstdio>
#include <cstdlib>

namespace platform::host {

void StderrSession::ReportOnExit(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void StderrSession::Exit(int code) {
  std::exit(code);
}

}  // namespace platform::host
