#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/outside_end.h"
#include "platform/run_files.h"
#include "platform/signal_relay.h"

namespace platform::terminal::tty {

namespace {

// Alternate screen, no autowrap (the last cell must not scroll), mouse button
// and motion reports in SGR form, pasted text marked as such; the cursor stays
// hidden until drawn.
constexpr char kEnter[] =
    "\x1b[?1049h\x1b[?7l\x1b[?1000h\x1b[?1003h\x1b[?1006h\x1b[?2004h\x1b[?25l";
constexpr char kLeave[] =
    "\x1b[?2004l\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr char kLeaveLinuxConsole[] = "\x1b[?2004l\x1b[0m\x1b[?0c\x1b[?25h\x1b[?7h\x1b[?1049l";

struct TtyState {
  int in_fd = -1;
  int out_fd = -1;
  int wake[2] = {-1, -1};
  termios saved{};
  termios raw{};
  const char* leave = kLeave;
  size_t leave_size = sizeof kLeave - 1;
  volatile sig_atomic_t taken = 0;
  volatile sig_atomic_t suspended = 0;  // released by a stop signal
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t retaken = 0;
  volatile sig_atomic_t end_signal = 0;  // an end put off until the program waits
};

TtyState g_tty;

// write() until done; only async-signal-safe calls.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // the terminal is gone
    }
  }
}

void Wake() {
  const char b = 1;
  (void)!write(g_tty.wake[1], &b, 1);
}

void TakeNow() {
  // Output is processed as it is written: nothing to wait for.
  tcsetattr(g_tty.in_fd, TCSANOW, &g_tty.raw);
  WriteAll(g_tty.out_fd, kEnter, sizeof kEnter - 1);
  g_tty.taken = 1;
}

// After a stop: the terminal is taken again and the program told to repaint.
void Retake() {
  TakeNow();
  g_tty.suspended = 0;
  g_tty.retaken = 1;
  Wake();
}

void OnTerminate(int sig) {
  const int saved_errno = errno;
  if ((sig == SIGTERM || sig == SIGHUP) && HasOutsideEndShutdown()) {
    // The program keeps what it holds at its next wait, then ends by this
    // signal; one that follows adds nothing.
    if (g_tty.end_signal == 0) g_tty.end_signal = sig;
    Wake();
    errno = saved_errno;
    return;
  }
  Release();
  RemoveRunFiles();
  // Die of the same signal, so that the parent sees why.
  signal(sig, SIG_DFL);
  raise(sig);
  errno = saved_errno;
}

// Faults and abort(): the program cannot go on, but the terminal must not be
// left raw, on the alternate screen, with mouse reports and bracketed paste.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void OnFatal(int) {
  Release();
}

void OnStop(int sig) {
  const int saved_errno = errno;
  if (g_tty.taken) {
    Release();
    g_tty.suspended = 1;
  }
  signal(sig, SIG_DFL);
  raise(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until continued
  // In a process group without a job-control shell above it the kernel drops
  // the stop, and no SIGCONT will come to take the terminal again.
  if (g_tty.suspended) Retake();
  struct sigaction again {};
  again.sa_handler = OnStop;
  sigemptyset(&again.sa_mask);
  again.sa_flags = SA_RESTART;
  sigaction(sig, &again, nullptr);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  // Taken still means a stop we could not see (SIGSTOP): the shell may have
  // changed the modes meanwhile.
  if (g_tty.suspended || g_tty.taken) Retake();
  errno = saved_errno;
}

void OnResize(int) {
  const int saved_errno = errno;
  g_tty.resized = 1;
  Wake();
  errno = saved_errno;
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // started with it ignored (nohup): keep it so
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

bool Open(std::string* error, bool linux_console) {
  if (IsOpen()) return true;
  if (linux_console) {
    g_tty.leave = kLeaveLinuxConsole;
    g_tty.leave_size = sizeof kLeaveLinuxConsole - 1;
  }
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    g_tty.in_fd = STDIN_FILENO;
    g_tty.out_fd = STDOUT_FILENO;
  } else {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      *error = std::string("no terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
      return false;
    }
    g_tty.in_fd = g_tty.out_fd = fd;
  }
  if (tcgetattr(g_tty.in_fd, &g_tty.saved) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    if (g_tty.in_fd > STDERR_FILENO) close(g_tty.in_fd);
    g_tty.in_fd = g_tty.out_fd = -1;
    return false;
  }
  termios raw = g_tty.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No ISIG: Ctrl-C is a key of the program, as on the PC.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;  // reads never block: poll() does the waiting
  raw.c_cc[VTIME] = 0;
  g_tty.raw = raw;
  if (pipe2(g_tty.wake, O_CLOEXEC | O_NONBLOCK) != 0) g_tty.wake[0] = g_tty.wake[1] = -1;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) Handle(sig, OnTerminate);
  RelaySignals(kFatalSignals, OnFatal);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  Handle(SIGWINCH, OnResize);
  return true;
}

bool IsOpen() {
  return g_tty.in_fd >= 0;
}

void Take() {
  if (IsOpen() && !g_tty.taken) TakeNow();
}

void Release() {
  if (!g_tty.taken) return;
  WriteAll(g_tty.out_fd, g_tty.leave, g_tty.leave_size);
  tcsetattr(g_tty.in_fd, TCSANOW, &g_tty.saved);
  g_tty.taken = 0;
}

bool Taken() {
  return g_tty.taken != 0;
}

void Write(std::string_view bytes) {
  if (IsOpen()) WriteAll(g_tty.out_fd, bytes.data(), bytes.size());
}

int InputFd() {
  return g_tty.in_fd;
}

int WakeFd() {
  return g_tty.wake[0];
}

void DrainWake() {
  char buf[64];
  while (g_tty.wake[0] >= 0 && read(g_tty.wake[0], buf, sizeof buf) > 0) {
  }
}

TerminalGeometry Size() {
  TerminalGeometry g;
  winsize ws{};
  if (IsOpen() && ioctl(g_tty.out_fd, TIOCGWINSZ, &ws) == 0) {
    g.cols = ws.ws_col;
    g.rows = ws.ws_row;
    g.width_px = ws.ws_xpixel;
    g.height_px = ws.ws_ypixel;
  }
  return g;
}

bool ConsumeResized() {
  if (!g_tty.resized) return false;
  g_tty.resized = 0;
  return true;
}

bool ConsumeRetaken() {
  if (!g_tty.retaken) return false;
  g_tty.retaken = 0;
  return true;
}

int ConsumeEndSignal() {
  const int sig = g_tty.end_signal;
  g_tty.end_signal = 0;
  return sig;
}

}  // namespace platform::terminal::tty
