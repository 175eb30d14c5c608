// A signal relayed by us reaches the action it had before, after ours: the
// default action still ends the program by that signal, and a handler from
// before (a sanitizer's, reporting) still runs, also for a real fault.
#include "platform/signal_relay.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

int g_pipe = -1;

void Say(char c) {
  (void)!write(g_pipe, &c, 1);
}

void PutRight(int) {
  Say('o');  // ours
}

void Reporter(int) {
  Say('r');  // the handler from before
  _exit(42);
}

struct Ended {
  int status = 0;
  std::string said;
};

// Runs body in a child whose signal has the action `before`, relayed.
Ended RunChild(int sig, void (*before)(int), void (*body)(int)) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    g_pipe = fds[1];
    signal(sig, before);
    const int signals[] = {sig};
    platform::RelaySignals(signals, PutRight);
    body(sig);
    _exit(0);
  }
  close(fds[1]);
  Ended e;
  char buf[16];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) e.said.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(child, &e.status, 0);
  return e;
}

void Raise(int sig) {
  raise(sig);
}

// A write to a page that may only be read: a fault of the processor.
void Fault(int) {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

TEST(SignalRelay, OursFirstThenTheActionFromBefore) {
  {
    SCOPED_TRACE("a sent signal, a handler from before");
    const Ended e = RunChild(SIGTERM, Reporter, Raise);
    EXPECT_EQ(e.said, "or");
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 42);
  }
  {
    SCOPED_TRACE("a sent signal, the default action");
    const Ended e = RunChild(SIGTERM, SIG_DFL, Raise);
    EXPECT_EQ(e.said, "o");
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGTERM);
  }
  {
    SCOPED_TRACE("a real fault, a handler from before");
    const Ended e = RunChild(SIGSEGV, Reporter, Fault);
    EXPECT_EQ(e.said, "or");
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 42);
  }
  {
    SCOPED_TRACE("an ignored signal stays ignored");
    const Ended e = RunChild(SIGHUP, SIG_IGN, Raise);
    EXPECT_EQ(e.said, "");
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0);
  }
}

}  // namespace
