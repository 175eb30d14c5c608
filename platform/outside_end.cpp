#include "platform/outside_end.h"

#include <csignal>

namespace platform {

namespace {

void (*volatile g_shutdown)() = nullptr;

}  // namespace

void SetOutsideEndShutdown(void (*shutdown)()) {
  g_shutdown = shutdown;
}

bool HasOutsideEndShutdown() {
  return g_shutdown != nullptr;
}

void RunOutsideEndShutdown() {
  void (*shutdown)() = g_shutdown;
  g_shutdown = nullptr;
  if (shutdown != nullptr) shutdown();
}

}  // namespace platform
