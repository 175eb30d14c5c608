/*
 * Runs a program in a child process with no controlling terminal and no display variables,
 * standard input and output on /dev/null, and standard error sent into a pipe. The parent polls
 * the child until it exits or a deadline passes, then kills it, and reads the pipe into the
 * Result. RunWithoutTerminal puts the picshow binary's path in front of the arguments and hands
 * the rest to RunProgram.
 */
#include "tests/picshow/without_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace picshow_test {

Result RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                  const std::vector<std::string>& env, int kill_after_ms) {
  int err_pipe[2];
  EXPECT_EQ(pipe(err_pipe), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session leaves the child without a controlling terminal, so the program cannot reach
    // one.
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("FB_PICTURE_CAPTURE");
    // The settings are applied after the display variables are removed, so a caller can set them
    // again.
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // 127 when execv fails and 126 when chdir fails, so the status shows which step went wrong.
    _exit(127);
  }
  // The parent closes its write end so that the reads below stop at end of file once the child is
  // gone.
  close(err_pipe[1]);
  Result r;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kill_after_ms);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << argv[0] << " did not end by itself";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  char buffer[512];
  ssize_t n;
  while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) r.err.append(buffer, size_t(n));
  close(err_pipe[0]);
  // A child ended by a signal, including the SIGKILL above, reports -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Result RunWithoutTerminal(const std::vector<std::string>& args, const std::filesystem::path& dir,
                          const std::vector<std::string>& env, int kill_after_ms) {
  std::vector<std::string> argv = {FB_PICSHOW_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, dir, env, kill_after_ms);
}

}  // namespace picshow_test
