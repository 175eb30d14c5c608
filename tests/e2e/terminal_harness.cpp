/*
 * Runs a program under a pseudo-terminal and feeds everything it writes into a libvterm screen, so
 * tests can send keys and read back the characters, colours, cursor and terminal modes. Start sets
 * up the emulator, opens the pty and forks a child that becomes session leader with the pty as its
 * controlling terminal. Under job control that child forks the program again and reports its pid
 * through a pipe. Pump and the Wait helpers read the master side, appending each byte to output_
 * and writing it into libvterm. libvterm's property callback updates the cursor, alternate-screen
 * and mouse fields, which RestoreProblems later compares with the modes saved at start.
 */
#include "tests/e2e/terminal_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/cp437.h"

// The harness's own environment, which ChildEnvironment filters and extends for the child.
extern char** environ;

namespace e2e {

namespace {

// ANSI numbers red 1 and blue 4; the PC numbers blue 1 and red 4.
constexpr std::array<int, 8> kPcColour = {0, 4, 2, 6, 1, 5, 3, 7};

// A steady clock, so deadlines don't move if the wall clock is changed.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Maps a libvterm colour to PC numbering: -1 for the default colour, -2 for RGB or palette indexes
// of 16 and up. Example: ANSI index 1 gives kPcColour[1] = 4, and bright index 9 gives 8 +
// kPcColour[1] = 12.
int PcColour(const VTermColor& c, bool default_flag) {
  if (default_flag) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  const int idx = c.indexed.idx;
  if (idx < 8) return kPcColour[idx];
  if (idx < 16) return 8 + kPcColour[idx - 8];
  return -2;
}

// The text before '='. An entry with no '=' is returned whole, because find gives npos and substr
// then takes everything.
std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Inherited entries are kept unless any override names them; then each override that carries a
// value is appended. Bare names only remove inherited entries, so NO_COLOR, COLUMNS and LINES are
// dropped unless o.env gives them a value, and TERM is dropped when o.term is empty.
std::vector<std::string> ChildEnvironment(const StartOptions& o) {
  std::vector<std::string> overrides = o.env;
  // TERM is placed before o.env, so a TERM=value in o.env comes later in the loop and replaces it.
  overrides.insert(overrides.begin(), o.term.empty() ? "TERM" : "TERM=" + o.term);
  // Inherited settings that would change what the program draws.
  for (const char* name : {"NO_COLOR", "COLUMNS", "LINES"}) {
    // Put at the front, so an o.env entry that gives one of these a value is applied after the
    // removal.
    overrides.insert(overrides.begin(), name);
  }
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Bare or valued, any override with the same name drops the inherited entry.
    for (const std::string& o2 : overrides) replaced |= NameOf(o2) == NameOf(entry);
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& o2 : overrides) {
    // A bare name is only a removal, and the filter above has already done it.
    if (o2.find('=') == std::string::npos) continue;
    // A later override of the same name wins.
    std::erase_if(env, [&](const std::string& e) { return NameOf(e) == NameOf(o2); });
    env.push_back(o2);
  }
  return env;
}

// Writes all len bytes to the descriptor that user points at, looping over partial writes. On an
// error or a zero-byte write it returns and the rest is dropped. Both libvterm (for the emulator's
// answers) and Send use it.
void OutputToPty(const char* s, size_t len, void* user) {
  const int fd = *static_cast<int*>(user);
  while (len > 0) {
    const ssize_t n = write(fd, s, len);
    if (n <= 0) return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}

// The session leader's part under job control: the program runs in the
// foreground process group of its own; its end becomes the leader's end.
// The strings as execve takes them, ended by a null pointer; they must
// outlive the list.
std::vector<char*> ExecList(const std::vector<std::string>& strings) {
  std::vector<char*> list;
  // execve takes char* const*. The pointers point into the strings, which must stay unchanged
  // while the list is used.
  for (const std::string& s : strings) list.push_back(const_cast<char*>(s.c_str()));
  list.push_back(nullptr);
  return list;
}

// Runs in the session leader after login_tty: the program is forked into its own process group,
// its pid goes to report_fd, and the leader waits and then ends the same way the program did.
[[noreturn]] void RunAsJob(char* const* argv, char* const* envp, int report_fd) {
  const pid_t job = fork();
  if (job == 0) {
    // setpgid is called in both parent and child, so the group exists whichever of them runs
    // first.
    setpgid(0, 0);
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    // A process outside the foreground group that calls tcsetpgrp would get SIGTTOU and stop.
    // Blocking SIGTTOU lets the call succeed, and the old mask is restored before exec.
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(STDIN_FILENO, getpid());
    sigprocmask(SIG_SETMASK, &old, nullptr);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(job, job);
  (void)!write(report_fd, &job, sizeof job);
  close(report_fd);
  int status = 0;
  // Retries only on EINTR.
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // Re-raises the signal with its default action, so the harness's waitpid sees WIFSIGNALED with
  // the same signal rather than an exit code.
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  // If raise returns, the leader exits with 127.
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

}  // namespace

// Keeps any existing ASAN_OPTIONS in front, joined by ':', followed by the handler settings.
std::string FaultsEndTheProgram() {
  const char* now = std::getenv("ASAN_OPTIONS");
  std::string setting = "ASAN_OPTIONS=";
  if (now != nullptr && *now != '\0') setting += std::string(now) + ":";
  return setting + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

// SGR format: ESC [ < button ; col ; row, ending in M for a press and m for a release. Example:
// MouseReport(0, 5, 3) gives "\x1b[<0;5;3M".
std::string MouseReport(int button, int col, int row, bool press) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) +
         (press ? "M" : "m");
}

Terminal::Terminal() = default;

// Under job control the program is a separate process from pid_, so it is killed first. Only pid_
// is reaped here.
Terminal::~Terminal() {
  if (pid_ > 0 && !exited_) {
    if (program_pid_ != pid_) kill(program_pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (vt_ != nullptr) vterm_free(vt_);
}

// libvterm's settermprop callback. user is the Terminal given to vterm_screen_set_callbacks, and
// the callback returns 1 for every property.
int Terminal::OnTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<Terminal*>(user);
  const auto* v = static_cast<VTermValue*>(value);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = v->boolean != 0;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = v->boolean != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      // Any shape other than underline or bar-left counts as block.
      self->cursor_shape_ = v->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::kUnderline
                            : v->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::kBar
                                                                           : CursorShape::kBlock;
      break;
    case VTERM_PROP_MOUSE:
      self->mouse_mode_ = v->number;
      break;
    default:
      break;
  }
  return 1;
}

bool Terminal::Start(const std::string& program, const StartOptions& options) {
  vt_ = vterm_new(options.rows, options.cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // Static because libvterm keeps the pointer. The one table is shared by every Terminal, and each
  // passes itself as the user data. The fourth slot is settermprop.
  static const VTermScreenCallbacks callbacks = {
      nullptr,
      nullptr,
      nullptr,
      [](VTermProp prop, VTermValue* val, void* user) {
        return OnTermProp(prop, val, user); },
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Comes after the callbacks are set, so property values set by the reset reach the fields.
  vterm_screen_reset(screen_, 1);

  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(options.cols);
  ws.ws_row = static_cast<unsigned short>(options.rows);
  int slave = -1;
  // The size is given to openpty, so the program sees it from its first moment.
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return false;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Saved before the program can change the modes; RestoreProblems compares against them.
  tcgetattr(slave, &modes_at_start_);
  // Without this, libvterm's replies to queries are dropped and the test must send them itself.
  if (options.emulator_answers) vterm_output_set_callback(vt_, OutputToPty, &master_);

  // Built before fork, so the child only uses ready arrays on its way to exec.
  const std::vector<std::string> env = ChildEnvironment(options);
  std::vector<std::string> words{program};
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> envp = ExecList(env);
  std::vector<char*> argv = ExecList(words);

  int report[2] = {-1, -1};  // the program's pid, from the session leader
  // The pipe exists only under job control; otherwise report stays {-1, -1} and is never used.
  if (options.job_control && pipe2(report, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    close(master_);
    login_tty(slave);  // new session, the pty as controlling terminal and stdio
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // a test that ends it with SIGQUIT leaves no core
    // Exit 126 marks a failed chdir and 127 a failed exec.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.job_control) RunAsJob(argv.data(), envp.data(), report[1]);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Once every child has closed its copy of the slave, read on the master fails, which ends Pump.
  close(slave);
  program_pid_ = pid_;
  if (options.job_control) {
    close(report[1]);
    pid_t job = -1;
    // On a short or failed read, program_pid_ stays the leader's pid.
    if (read(report[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) program_pid_ = job;
    close(report[0]);
  }
  return true;
}

void Terminal::Send(std::string_view bytes) {
  OutputToPty(bytes.data(), bytes.size(), &master_);
}

// The raw bytes are kept for Output, BytesReceived and RestoreProblems' bracketed-paste scan.
void Terminal::Feed(const char* data, size_t size) {
  output_.append(data, size);
  vterm_input_write(vt_, data, size);
}

// Only the first poll waits up to ms. After each read, wait becomes 0, so whatever is already
// waiting is drained without further delay. Pump returns on timeout, on a poll error and on end of
// input.
void Terminal::Pump(int ms) {
  if (master_ < 0) return;
  int wait = ms;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait) <= 0) return;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;  // EIO: every holder of the terminal has closed it
    Feed(buf, static_cast<size_t>(n));
    wait = 0;
  }
}

// done is checked before each pump and once more at the deadline. Pumps last at most 20 ms, so the
// check stays responsive.
bool Terminal::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  const int64_t end = NowMs() + timeout_ms;
  for (;;) {
    if (done()) return true;
    const int64_t left = end - NowMs();
    if (left <= 0) return done();
    Pump(static_cast<int>(std::min<int64_t>(left, 20)));
  }
}

bool Terminal::WaitForText(std::string_view utf8, int timeout_ms) {
  return WaitFor([&] { return ScreenContains(utf8); }, timeout_ms);
}

// Quiet is measured by output_ not growing. The call returns after quiet_ms with no new bytes or
// at the timeout, without saying which. Example: with quiet 200 and output at 0 ms and 150 ms, it
// returns near 350 ms.
void Terminal::WaitQuiet(int quiet_ms, int timeout_ms) {
  const int64_t end = NowMs() + timeout_ms;
  size_t seen = output_.size();
  int64_t last_change = NowMs();
  while (NowMs() < end) {
    Pump(10);
    if (output_.size() != seen) {
      seen = output_.size();
      last_change = NowMs();
    } else if (NowMs() - last_change >= quiet_ms) {
      return;
    }
  }
}

bool Terminal::ReapChild() {
  if (exited_ || pid_ <= 0) return exited_;
  // WNOHANG: it never blocks. Once reaped, exited_ stays true and status_ holds the leader's
  // status; under job control that status mirrors the program's through RunAsJob.
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) exited_ = true;
  return exited_;
}

bool Terminal::WaitExit(int timeout_ms) {
  if (!WaitFor([this] { return ReapChild(); }, timeout_ms)) return false;
  // Output the program wrote just before ending may still be waiting in the pty.
  Pump(50);  // what it wrote last
  return true;
}

int Terminal::ExitCode() const {
  return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int Terminal::ExitSignal() const {
  return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

void Terminal::Signal(int sig) {
  if (program_pid_ > 0 && !exited_) kill(program_pid_, sig);
}

bool Terminal::Stopped() const {
  // Reads /proc/<pid>/stat and returns false when it can't be read.
  std::ifstream stat("/proc/" + std::to_string(program_pid_) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the last ')' and a space, because the command name in parentheses may
  // itself contain spaces or ')'. 'T' means stopped.
  const size_t paren = all.rfind(')');
  return paren != std::string::npos && paren + 2 < all.size() && all[paren + 2] == 'T';
}

void Terminal::SetModes(const termios& modes) {
  tcsetattr(master_, TCSANOW, &modes);
}

void Terminal::Resize(int cols, int rows) {
  // The emulator is resized before TIOCSWINSZ raises SIGWINCH, so a redraw lands on the new size.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios Terminal::Modes() const {
  termios t{};
  tcgetattr(master_, &t);  // on Linux the master reports the terminal's modes
  return t;
}

std::string Terminal::RestoreProblems() const {
  std::string problems;
  if (alt_screen_) problems += "alternate screen still on; ";
  if (!cursor_visible_) problems += "cursor hidden; ";
  if (mouse_mode_ != 0) problems += "mouse reports on; ";
  const size_t paste_on = output_.rfind("\x1b[?2004h");
  const size_t paste_off = output_.rfind("\x1b[?2004l");
  // Bracketed paste counts as on when the last enable comes after the last disable in everything
  // received.
  if (paste_on != std::string::npos && (paste_off == std::string::npos || paste_off < paste_on)) {
    problems += "bracketed paste on; ";
  }
  const termios now = Modes();
  const termios& was = modes_at_start_;
  // Only the four flag words, VMIN and VTIME are compared; other control characters and speeds are
  // not.
  if (now.c_lflag != was.c_lflag || now.c_iflag != was.c_iflag || now.c_oflag != was.c_oflag ||
      now.c_cflag != was.c_cflag || now.c_cc[VMIN] != was.c_cc[VMIN] ||
      now.c_cc[VTIME] != was.c_cc[VTIME]) {
    problems += "terminal modes changed; ";
  }
  return problems;
}

Cell Terminal::CellAt(int col, int row) const {
  VTermScreenCell vc{};
  Cell cell;
  // Converts 1-based to libvterm's 0-based positions. A position off the screen makes get_cell
  // return 0 and gives a default Cell.
  if (vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &vc) == 0) return cell;
  // An empty cell holds char 0 and reads as a blank.
  cell.ch = vc.chars[0] == 0 ? U' ' : static_cast<char32_t>(vc.chars[0]);
  cell.fg = PcColour(vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
  cell.bg = PcColour(vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
  cell.blink = vc.attrs.blink != 0;
  cell.bold = vc.attrs.bold != 0;
  cell.underline = vc.attrs.underline != 0;
  cell.reverse = vc.attrs.reverse != 0;
  return cell;
}

std::string Terminal::RowText(int row) const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string text;
  for (int col = 1; col <= cols; ++col) platform::AppendUtf8(text, CellAt(col, row).ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Terminal::ScreenText() const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    text += RowText(row);
    // Every row ends in '\n', the last one included; a blank row gives an empty line.
    text += '\n';
  }
  return text;
}

bool Terminal::ScreenContains(std::string_view utf8) const {
  // Matches against the joined rows, so a needle can cross rows with '\n'.
  return ScreenText().find(utf8) != std::string::npos;
}

int Terminal::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0.
  return pos.col + 1;
}

int Terminal::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// With no controlling terminal, the program's output comes only through the two pipes. They are
// read until both close or the deadline passes; after the deadline the program is killed and
// exit_code stays -1.
Detached RunWithoutTerminal(const std::string& program, const StartOptions& options,
                            int timeout_ms) {
  Detached result;
  const std::vector<std::string> env = ChildEnvironment(options);
  std::vector<std::string> words{program};
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> envp = ExecList(env);
  std::vector<char*> argv = ExecList(words);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session with no controlling terminal.
    setsid();
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0) {
      _exit(126);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  const int64_t deadline = NowMs() + timeout_ms;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open_pipes = 2;
  bool late = false;
  while (open_pipes > 0) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) {
      late = true;
      break;
    }
    // On a timeout or poll error, the loop returns to the deadline check.
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  if (late) kill(pid, SIGKILL);
  for (pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  // Blocks until the child ends, which after SIGKILL is prompt.
  waitpid(pid, &status, 0);
  if (!late && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace e2e
