#include "platform/signal_relay.h"

#include <cerrno>
#include <csignal>
#include <span>

namespace platform {

namespace {

struct Relay {
  struct sigaction previous;
  void (*put_right)(int);
  volatile sig_atomic_t active;
};

Relay g_relays[NSIG];

// A fault of the processor comes again when the handler returns, now to the
// action from before; a signal that was sent does not, and is sent again.
bool WillComeAgain(int sig, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0 || info->si_code == SI_KERNEL) return false;
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP;
}

void OnRelayed(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  Relay& relay = g_relays[sig];
  if (!relay.active) return;
  relay.active = 0;
  if (relay.put_right != nullptr) relay.put_right(sig);
  sigaction(sig, &relay.previous, nullptr);
  // Held until this handler returns, then taken by the action from before.
  if (!WillComeAgain(sig, info)) raise(sig);
  errno = saved_errno;
}

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

void RelaySignals(std::span<const int> signals, void (*put_right)(int sig)) {
  for (const int sig : signals) {
    if (sig <= 0 || sig >= NSIG || g_relays[sig].active) continue;
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    if (Ignored(previous)) continue;
    g_relays[sig].previous = previous;
    g_relays[sig].put_right = put_right;
    g_relays[sig].active = 1;
    struct sigaction ours {};
    ours.sa_sigaction = OnRelayed;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_SIGINFO;
    sigaction(sig, &ours, nullptr);
  }
}

void StopRelaying(std::span<const int> signals) {
  for (const int sig : signals) {
    if (sig <= 0 || sig >= NSIG || !g_relays[sig].active) continue;
    g_relays[sig].active = 0;
    sigaction(sig, &g_relays[sig].previous, nullptr);
  }
}

}  // namespace platform
