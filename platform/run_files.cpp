#include "platform/run_files.h"

#include <linux/limits.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace platform {

namespace {

// Fixed storage: a signal handler may read it at any moment.
constexpr size_t kMaxFiles = 4;
std::array<std::array<char, PATH_MAX>, kMaxFiles> g_paths{};
volatile sig_atomic_t g_count = 0;

}  // namespace

void RemoveAtAnyEnd(std::string_view path) {
  if (path.empty() || path.size() >= PATH_MAX) return;
  for (sig_atomic_t i = 0; i < g_count; ++i) {
    if (path == g_paths[static_cast<size_t>(i)].data()) return;
  }
  if (g_count >= static_cast<sig_atomic_t>(kMaxFiles)) return;
  std::array<char, PATH_MAX>& slot = g_paths[static_cast<size_t>(g_count)];
  std::memcpy(slot.data(), path.data(), path.size());
  slot[path.size()] = '\0';
  g_count = g_count + 1;  // only now can a handler see it, whole
}

void RemoveRunFiles() {
  for (sig_atomic_t i = 0; i < g_count; ++i) unlink(g_paths[static_cast<size_t>(i)].data());
}

}  // namespace platform
