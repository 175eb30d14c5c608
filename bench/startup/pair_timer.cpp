// Wall time of whole processes, two commands run in alternating pairs
// (A B A B ...) so that a busy machine slows both alike.
//
//   pair_timer PAIRS COMMAND_A [:: COMMAND_B]
//   COMMAND: MODE [NAME=VALUE ...] PROGRAM [ARG ...]
//
// MODE says how a run is started and when it is over:
//   run     no terminal (standard input and output /dev/null); until it ends
//   pty     on a pseudo-terminal of its own (80 x 25); until it ends (a
//           program that waits for input instead has failed)
//   key     as pty, and once the program waits for input a key is typed
//           (typed earlier it would be flushed away); until it ends
//   screen  as pty; until the program first waits for input, its screen
//           drawn; it is then ended
// Prints the median milliseconds of A and of B and the median of the
// per-pair ratios B / A, or "failed" when a run did not end within 10 s.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

enum class Mode { kRun, kPty, kKey, kScreen };

struct Command {
  Mode mode = Mode::kRun;
  std::vector<std::string> env;  // NAME=VALUE added to ours
  std::vector<std::string> argv;
};

constexpr long kPollNs = 20'000;  // how often a waiting program is looked for
constexpr double kGiveUpMs = 10'000;
constexpr long kSyscallPoll = 7;  // x86-64

using Clock = std::chrono::steady_clock;

bool ParseCommand(std::vector<std::string> words, Command& command) {
  if (words.size() < 2) return false;
  const std::string& m = words[0];
  if (m == "run")
    command.mode = Mode::kRun;
  else if (m == "pty")
    command.mode = Mode::kPty;
  else if (m == "key")
    command.mode = Mode::kKey;
  else if (m == "screen")
    command.mode = Mode::kScreen;
  else
    return false;
  size_t i = 1;
  while (i < words.size() && words[i].find('=') != std::string::npos && words[i][0] != '/') {
    command.env.push_back(words[i++]);
  }
  command.argv.assign(words.begin() + long(i), words.end());
  return !command.argv.empty();
}

// Whether the process sleeps in poll with a timeout, as a program waiting for
// a key does (a look without waiting polls with none).
bool WaitingForInput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  unsigned long fds = 0, nfds = 0, timeout = 0;
  if (!(in >> number >> std::hex >> fds >> nfds >> timeout)) return false;
  return number == kSyscallPoll && timeout != 0;
}

[[noreturn]] void ExecCommand(const Command& command) {
  for (const std::string& e : command.env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Milliseconds of one run; a negative result when it failed.
double RunOnce(const Command& command, int sigchld_fd) {
  int master = -1;
  const auto start = Clock::now();
  pid_t pid;
  if (command.mode == Mode::kRun) {
    pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      ExecCommand(command);
    }
  } else {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) ExecCommand(command);
  }
  if (pid < 0) return -1;
  if (master >= 0) fcntl(master, F_SETFL, O_NONBLOCK);

  bool key_sent = false;
  bool ended_by_us = false;
  double ms = -1;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (ms < 0) ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (!ended_by_us && !(WIFEXITED(status) && WEXITSTATUS(status) != 127)) ms = -1;
      break;
    }
    const double so_far = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (so_far > kGiveUpMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ms = -1;
      break;
    }
    if (master >= 0) {
      char buf[65536];
      while (read(master, buf, sizeof buf) > 0) {
      }
    }
    if (!ended_by_us && command.mode != Mode::kRun && WaitingForInput(pid)) {
      if (command.mode == Mode::kPty) {  // it was meant to end by itself
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ms = -1;
        break;
      }
      if (command.mode == Mode::kScreen) {
        ms = so_far;
        ended_by_us = true;
        kill(pid, SIGTERM);
      } else if (!key_sent) {
        key_sent = write(master, "x", 1) == 1;
      }
    }
    // Sleep until the child ends, it writes, or the next look is due.
    pollfd fds[2] = {{sigchld_fd, POLLIN, 0}, {master, POLLIN, 0}};
    const timespec wait{0, kPollNs};
    if (ppoll(fds, master >= 0 ? 2 : 1, &wait, nullptr) > 0 && (fds[0].revents & POLLIN)) {
      signalfd_siginfo info;
      while (read(sigchld_fd, &info, sizeof info) > 0) {
      }
    }
  }
  if (master >= 0) close(master);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.empty()) {
    std::fprintf(stderr, "usage: pair_timer PAIRS COMMAND_A [:: COMMAND_B]\n");
    return 2;
  }
  const int pairs = std::atoi(words[0].c_str());
  words.erase(words.begin());
  const auto split = std::find(words.begin(), words.end(), "::");
  Command a, b;
  const bool two = split != words.end();
  if (pairs < 1 || !ParseCommand({words.begin(), split}, a) ||
      (two && !ParseCommand({split + 1, words.end()}, b))) {
    std::fprintf(stderr, "pair_timer: bad arguments\n");
    return 2;
  }
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, nullptr);
  const int sigchld_fd = signalfd(-1, &chld, SFD_NONBLOCK | SFD_CLOEXEC);

  // One unmeasured pair first: files into the page cache, libraries loaded.
  RunOnce(a, sigchld_fd);
  if (two) RunOnce(b, sigchld_fd);
  std::vector<double> ta, tb, ratio;
  for (int i = 0; i < pairs; ++i) {
    const double x = RunOnce(a, sigchld_fd);
    const double y = two ? RunOnce(b, sigchld_fd) : 1;
    if (x < 0 || y < 0) {
      std::printf("failed\n");
      return 1;
    }
    ta.push_back(x);
    tb.push_back(y);
    ratio.push_back(y / x);
  }
  if (two) {
    std::printf("%.2f %.2f %.2f\n", Median(ta), Median(tb), Median(ratio));
  } else {
    std::printf("%.2f\n", Median(ta));
  }
  return 0;
}
