#include "platform/run_files.h"

#include <linux/limits.h>
#include <unistd.h>

#include <array>
#include <atomic>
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
  // A slot given up by ForgetRunFile, else a new one.
  size_t at = kMaxFiles;
  for (sig_atomic_t i = 0; i < g_count; ++i) {
    if (g_paths[static_cast<size_t>(i)][0] == '\0') at = static_cast<size_t>(i);
  }
  if (at == kMaxFiles) {
    if (g_count >= static_cast<sig_atomic_t>(kMaxFiles)) return;
    at = static_cast<size_t>(g_count);
  }
  std::array<char, PATH_MAX>& slot = g_paths[at];
  // The first byte last: until then a handler sees an empty name, which
  // removes nothing.
  std::memcpy(slot.data() + 1, path.data() + 1, path.size() - 1);
  slot[path.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot[0] = path[0];
  if (at == static_cast<size_t>(g_count)) g_count = g_count + 1;
}

void ForgetRunFile(std::string_view path) {
  for (sig_atomic_t i = 0; i < g_count; ++i) {
    std::array<char, PATH_MAX>& slot = g_paths[static_cast<size_t>(i)];
    if (slot[0] != '\0' && path == slot.data()) slot[0] = '\0';
  }
}

void RemoveRunFiles() {
  for (sig_atomic_t i = 0; i < g_count; ++i) unlink(g_paths[static_cast<size_t>(i)].data());
}

}  // namespace platform
