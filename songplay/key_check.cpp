#include "songplay/key_check.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/signal_relay.h"

namespace songplay {

namespace {

struct KeyCheckState {
  int fd = -1;
  bool watching_terminal = false;  // the terminal is in single-key mode
  bool input_gone = false;         // hung up: nothing more will come
  termios saved{};
  termios single_key{};
  struct sigaction previous_stop {};
  struct sigaction previous_cont {};
};

// Reached from signal handlers: only async-signal-safe work on it.
KeyCheckState g_state;

// A background job leaves its controlling terminal to the foreground one. A
// terminal that is not ours to control has no foreground to ask about.
bool InForeground(int fd) {
  const pid_t foreground = tcgetpgrp(fd);
  return foreground == -1 || foreground == getpgrp();
}

void Rest(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void PutTerminalBack(int) {
  const int saved_errno = errno;
  tcsetattr(g_state.fd, TCSANOW, &g_state.saved);
  errno = saved_errno;
}

void OnStop(int) {
  const int saved_errno = errno;
  tcsetattr(g_state.fd, TCSANOW, &g_state.saved);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  if (InForeground(g_state.fd)) tcsetattr(g_state.fd, TCSANOW, &g_state.single_key);
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags, struct sigaction* previous) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, previous);
}

// Signals that end the program with the terminal still in our mode, the
// faults and abort() among them.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                  SIGSEGV, SIGBUS,  SIGFPE, SIGILL};

void InstallHandlers() {
  platform::RelaySignals(kEndingSignals, PutTerminalBack);
  Install(SIGTSTP, OnStop, SA_RESTART, &g_state.previous_stop);
  Install(SIGCONT, OnContinue, SA_RESTART, &g_state.previous_cont);
}

void RestoreHandlers() {
  platform::StopRelaying(kEndingSignals);
  sigaction(SIGTSTP, &g_state.previous_stop, nullptr);
  sigaction(SIGCONT, &g_state.previous_cont, nullptr);
}

}  // namespace

void BeginKeyCheck(int fd) {
  g_state.fd = fd;
  g_state.watching_terminal = false;
  g_state.input_gone = false;
  if (!isatty(fd) || !InForeground(fd)) return;
  if (tcgetattr(fd, &g_state.saved) != 0) return;
  g_state.single_key = g_state.saved;
  g_state.single_key.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  g_state.single_key.c_cc[VMIN] = 1;
  g_state.single_key.c_cc[VTIME] = 0;
  InstallHandlers();
  if (tcsetattr(fd, TCSANOW, &g_state.single_key) != 0) {
    RestoreHandlers();
    return;
  }
  g_state.watching_terminal = true;
}

bool KeyWaiting(int wait_ms) {
  if (!g_state.watching_terminal || g_state.input_gone) {
    Rest(wait_ms);
    return false;
  }
  pollfd p{g_state.fd, POLLIN, 0};
  int n = poll(&p, 1, wait_ms);
  if (n <= 0) return false;
  if (p.revents & POLLIN) {
    // A key such as an arrow comes as several bytes at once: one read takes
    // them all.
    char key[64];
    [[maybe_unused]] const ssize_t got = read(g_state.fd, key, sizeof key);
    return true;
  }
  // A hung-up terminal reads as ready for ever; it brings no key.
  g_state.input_gone = true;
  Rest(wait_ms);
  return false;
}

void EndKeyCheck() {
  if (!g_state.watching_terminal) return;
  tcsetattr(g_state.fd, TCSANOW, &g_state.saved);
  RestoreHandlers();
  g_state.watching_terminal = false;
}

}  // namespace songplay
