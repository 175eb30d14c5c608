// sounddrv: the resident FM sound driver. See HelpText for its use.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/sound/protocol.h"
#include "sounddrv/resident/audio_out.h"
#include "sounddrv/resident/options.h"
#include "sounddrv/resident/running_lock.h"
#include "sounddrv/resident/server.h"
#include "sounddrv/resident/socket_activation.h"
#include "sounddrv/synth/driver.h"
#include "sounddrv/synth/offline_render.h"
#include "sounddrv/synth/wav_writer.h"

namespace {

using namespace sounddrv;
namespace cli = platform::command_line;

constexpr int kDefaultDeviceRate = 48000;
constexpr int kStopWaitSeconds = 120;

int g_wake_write = -1;

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(g_wake_write, &byte, 1);
}

int Fail(const std::string& message) {
  cli::PrintNamedLine(stderr, message);
  return 1;
}

// Once in the background, standard error leads nowhere: the system log
// carries the message there.
void FailLate(const std::string& message, bool background) {
  cli::PrintNamedLine(stderr, message);
  if (!background) return;
  openlog(program_invocation_short_name, LOG_PID, LOG_USER);
  syslog(LOG_ERR, "%s", message.c_str());
  closelog();
}

// Asks the driver at path to stop and waits until it has gone: the driver
// keeps the asking connection open to its very end, however it was started
// (by hand, or by a service manager that keeps the socket file).
int StopDriver(const std::string& path) {
  switch (ProbeSocket(path)) {
    case Probe::kNothing:
    case Probe::kStale:
      return Fail("no driver is running at " + path);
    case Probe::kForeign:
      return Fail(path + " is not a socket of this user's: not touched");
    case Probe::kDriver:
      break;
  }
  if (!DriverRunsAt(path)) {
    return Fail("no driver is running (a socket unit waits at " + path +
                " to start one on the first call)");
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) close(fd);
    return Fail("cannot reach the driver at " + path);
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    close(fd);
    return Fail("the program at " + path + " is not this user's: not asked");
  }
  // A --wav driver renders what it holds before it goes: allow it the time.
  const timeval patience{kStopWaitSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const uint8_t frame[4] = {static_cast<uint8_t>(platform::sound::kStop & 0xFF),
                            static_cast<uint8_t>(platform::sound::kStop >> 8), 0, 0};
  uint8_t reply[2];
  const bool asked = send(fd, frame, sizeof frame, MSG_NOSIGNAL) == sizeof frame &&
                     recv(fd, reply, sizeof reply, MSG_WAITALL) == sizeof reply;
  if (!asked) {
    close(fd);
    return Fail("the driver at " + path + " did not answer");
  }
  ssize_t n;
  do {
    n = recv(fd, reply, sizeof reply, 0);
  } while (n > 0 || (n < 0 && errno == EINTR));
  close(fd);
  if (n < 0) return Fail("the driver has not stopped yet");
  cli::PrintNamedLine(stdout, "stopped");
  return 0;
}

// The audio device as the server rests and wakes it.
class DeviceOutput : public RestingOutput {
 public:
  DeviceOutput(AudioOut& audio, Driver& driver) : audio_(audio), driver_(driver) {}
  void Rest() override { AudioClose(audio_); }
  bool Wake() override { return AudioReopen(audio_, driver_, &error_); }
  const std::string& error() const { return error_; }

 private:
  AudioOut& audio_;
  Driver& driver_;
  std::string error_;
};

// The background copy tells the waiting parent "ok" or what went wrong.
void Report(int pipe_fd, const std::string& message) {
  if (pipe_fd < 0) return;
  [[maybe_unused]] const ssize_t n = write(pipe_fd, message.data(), message.size());
  close(pipe_fd);
}

// The socket, the log and the running lock of a driver: closed, and the socket file
// removed, on every way out of RunDriver (the parent of a background start
// leaves through _exit and so leaves them to its child).
struct HeldFiles {
  HeldFiles() = default;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  ~HeldFiles() {
    CloseListenSocket(listener);
    if (log != nullptr) std::fclose(log);
    if (running_lock >= 0) close(running_lock);
  }
  ListenSocket listener;
  FILE* log = nullptr;
  int running_lock = -1;
};

// The socket a service manager handed over, or one of our own at the usual
// path. False after the error line.
bool TakeSocket(const Options& options, const std::string& name, ListenSocket& listener,
                bool* activated, std::string* path) {
  std::string error;
  const Activation activation = TakeActivatedSocket(listener, &error);
  if (activation == Activation::kError) {
    Fail(error);
    return false;
  }
  // A service manager that started us keeps the socket and watches this process.
  *activated = activation == Activation::kTaken;
  *path = *activated ? listener.path : platform::sound::DriverSocketPath();
  if (*activated) return true;
  if (!PrepareSocketDirectory(*path, FallbackSocketDirectory(), &error)) {
    Fail(error);
    return false;
  }
  // Another driver, or a socket unit, holds the place where programs look:
  // name the ways that work. Asked without connecting, so that a socket unit
  // waiting there starts nothing.
  if (!options.wav.empty() && ProbeSocket(*path) == Probe::kDriver) {
    Fail(*path + " is taken by another driver: render with '" +
         platform::command_line::SiblingName(name, "sounddrv", "songplay") + " --wav " +
         options.wav + " SONG' instead, or stop that driver first ('" + name +
         " --stop', and 'systemctl --user stop fb-sounddrv.socket' when its "
         "socket unit runs)");
    return false;
  }
  if (!Listen(listener, *path, &error)) {
    Fail(error);
    return false;
  }
  return true;
}

// Forks: the parent waits until the background copy says it is ready, speaks
// for it and ends; the copy goes on with *ready_fd to say so. False when no
// copy could be started.
bool StartInBackground(const std::string& where, int* ready_fd) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  // Nothing buffered may be written twice, by both copies.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child > 0) {
    close(ready[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = read(ready[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
    // _exit: the background copy owns the socket and the open files now.
    if (message != "ok") {
      Fail(message.empty() ? "the driver did not start" : message);
      _exit(1);
    }
    std::printf("%s\n", where.c_str());
    std::fflush(stdout);
    _exit(0);
  }
  close(ready[0]);
  *ready_fd = ready[1];
  setsid();
  return true;
}

// Signals end the serving through the wake pipe; false when it cannot be made.
bool CatchSignals(int* wake_read) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) return false;
  g_wake_write = wake[1];
  *wake_read = wake[0];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

// Standard input, output and error of the background copy go to /dev/null.
void DetachStandardStreams() {
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) return;
  dup2(null_fd, STDIN_FILENO);
  dup2(null_fd, STDOUT_FILENO);
  dup2(null_fd, STDERR_FILENO);
  if (null_fd > STDERR_FILENO) close(null_fd);
}

int RunDriver(const Options& options, const std::string& name) {
  const bool offline = !options.wav.empty();
  std::string error;
  HeldFiles held;
  bool activated = false;
  std::string path;
  if (!TakeSocket(options, name, held.listener, &activated, &path)) return 1;
  held.running_lock = HoldRunningLock(path);

  if (!options.log.empty()) {
    held.log = std::fopen(options.log.c_str(), "w");
    if (held.log == nullptr) {
      return Fail("cannot write the log " + options.log + ": " + std::strerror(errno));
    }
  }
  static Driver driver;
  DriverConfig config;
  config.log = held.log;
  WavWriter wav;
  if (offline && !BeginOfflineRender(driver, wav, options.wav, options.rate, held.log, &error)) {
    return Fail(error);
  }

  std::string where = std::string(program_invocation_short_name) + ": listening on " + path;
  if (offline) where += ", rendering to " + options.wav;
  int ready_fd = -1;
  if (!options.foreground && !activated && !StartInBackground(where, &ready_fd)) {
    return Fail("cannot start in the background");
  }

  int wake_read = -1;
  if (!CatchSignals(&wake_read)) {
    Report(ready_fd, "cannot make a pipe");
    return 1;
  }

  AudioOut audio;
  audio.verbose = options.verbose;
  if (!offline) {
    const int wanted = options.rate != 0 ? options.rate : kDefaultDeviceRate;
    if (!AudioOpen(audio, driver, config, wanted, &error)) {
      CloseListenSocket(held.listener);
      error +=
          " (use --wav FILE to render to a file instead, or SDL_AUDIODRIVER=dummy to run "
          "without sound; --verbose shows the audio library's messages)";
      if (ready_fd >= 0) {
        Report(ready_fd, error);
        return 1;
      }
      return Fail(error);
    }
  }

  if (ready_fd >= 0) {
    Report(ready_fd, "ok");
    DetachStandardStreams();
  } else {
    std::printf("%s\n", where.c_str());
    std::fflush(stdout);
  }

  DeviceOutput device(audio, driver);
  ServeOptions serve;
  serve.offline = offline;
  if (!offline) serve.output = &device;
  if (options.exit_when_idle > 0) {
    serve.exit_when_idle = std::chrono::seconds(options.exit_when_idle);
  }
  // Left open on purpose: the end of the process closes it, which tells the
  // program that asked for the stop that the driver has gone.
  int stop_asker = -1;
  const ServeEnd end = Serve(held.listener, driver, serve, wake_read, &stop_asker);
  int status = end == ServeEnd::kError ? 1 : 0;
  if (!device.error().empty()) {
    FailLate(device.error() + " (when the driver woke for a call)", !options.foreground);
  }
  if (offline) {
    // A signal keeps what is rendered; a stop request or the player's leaving
    // plays out everything that was sent. A render that may have run for
    // hours is not thrown away when its file cannot take its name.
    if (!FinishOfflineRender(driver, wav, end != ServeEnd::kWake, UnfinishedWav::kKeep, &error)) {
      FailLate(error, !options.foreground);
      status = 1;
    }
  } else {
    AudioClose(audio);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const cli::Invocation invocation = cli::ReadInvocation(argc, argv, "sounddrv");
  // --help and --version win over anything else on the line, as elsewhere.
  if (const auto answered = cli::AnswerHelpOrVersion(invocation, HelpText)) return *answered;
  const std::string& name = invocation.name;
  const std::vector<std::string>& args = invocation.args;
  Options options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) return cli::UsageError(name, error);
  if (options.help) {
    std::fputs(HelpText(name).c_str(), stdout);
    return 0;
  }
  if (options.stop) return StopDriver(platform::sound::DriverSocketPath());
  return RunDriver(options, name);
}
