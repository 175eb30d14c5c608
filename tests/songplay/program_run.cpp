/*
 * Runs a program as a child in a given folder, collecting its stdout, stderr and exit status, and
 * gives tests a temporary folder with file read and write helpers. ExpectRefusals ties these
 * together: it runs each refused command line, checks the one-line message and exit status, and
 * checks that the folder's listing is unchanged.
 */
#include "tests/songplay/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace songplay::testing {

namespace {

// Polls both pipes together so that a child filling one pipe cannot stall while the other is read.
// The loop stops once each open pipe has reached end of file or a read has failed.
void ReadBoth(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = err_fd >= 0 ? 2 : 1;
  if (err_fd < 0) fds[1].fd = -1;
  char buffer[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? out : err)->append(buffer, static_cast<size_t>(n));
      }
    }
  }
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                         int terminal_err, const std::vector<std::string>& env) {
  int out_pipe[2];
  int err_pipe[2];
  // If a pipe cannot be made, an empty result is returned without starting the child.
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // The child starts a new session, so it has no controlling terminal.
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Every run is pointed at nobody.sock inside its own folder.
    setenv("SOUNDDRV_SOCKET", (dir + "/nobody.sock").c_str(), 1);
    // putenv keeps a pointer to the string, which stays alive because exec follows in this same
    // process.
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    // With terminal_err set, stderr goes there and r.err stays empty.
    dup2(terminal_err >= 0 ? terminal_err : err_pipe[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent must close its write ends, or the reads would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramResult r;
  ReadBoth(out_pipe[0], err_pipe[0], &r.out, &r.err);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as 128 plus its number, e.g. SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TempFolder::TempFolder() {
  // On failure path_ stays empty, and the destructor removes nothing.
  char name[] = "/tmp/songplay-test-XXXXXX";
  if (mkdtemp(name) != nullptr) path_ = name;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted, so listings compare whatever order the directory gives.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ExpectRefusals(const std::vector<Refusal>& refusals, const TempFolder& dir,
                    const std::function<ProgramResult(std::vector<std::string>)>& run) {
  const std::vector<std::string> before = dir.Names();
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.says);
    const ProgramResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.starts_with("songplay: ")) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Status-2 refusals print two lines; the others print one.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 2 : 1) << r.err;
    EXPECT_EQ(dir.Names(), before);
  }
}

}  // namespace songplay::testing
