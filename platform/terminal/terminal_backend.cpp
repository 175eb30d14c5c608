#include "platform/terminal/terminal_backend.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/cp437.h"
#include "platform/host/monotonic.h"
#include "platform/machine.h"
#include "platform/outside_end.h"
#include "platform/run_files.h"
#include "platform/terminal/emulated_mouse.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_feeder.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_graphics.h"
#include "platform/terminal/terminal_replies.h"
#include "platform/terminal/tty.h"

namespace platform::terminal {

namespace {

// How long answers to the terminal queries are still looked for after the
// wait for them ended: a slow link may bring them late.
constexpr int64_t kLateAnswerMs = 2000;
// How long an ESC waits for the rest of a sequence before it is the Esc key.
constexpr int64_t kEscTimeoutMs = 30;
// How long a paste may go without a byte before its missing end mark is given
// up and what comes is typed again.
constexpr int64_t kPasteEndTimeoutMs = 1000;
// While the terminal is too small, how often its size is looked at anyway.
constexpr int kSizeCheckMs = 250;
// How long a terminal asked to take 80 x 25 has before the notice shows.
constexpr int64_t kResizeAnswerMs = 200;

int64_t NowMs() {
  return host::MonotonicUs() / 1000;
}

class TerminalSession : public Session {
 public:
  void Present() override;
  void ReleaseForChild() override;
  void ReclaimAfterChild() override;
  void KeepScreenOnExit() override;
  void ReportOnExit(std::string_view line) override;
  [[noreturn]] void Exit(int code) override;

 private:
  std::vector<std::string> exit_reports_;
};

class TerminalInput : public InputSource {
 public:
  void Pump(int wait_ms) override;
  bool DropPaste() override;
  void TakePiledUp() override;
};

struct BackendState {
  BackendState(TermFlavour flavour, bool colour, host::HostDevices& host_devices)
      : decoder(flavour),
        renderer(colour, flavour == TermFlavour::kLinuxConsole),
        mouse([this] { input.Pump(0); }),
        host(host_devices) {}

  KeyDecoder decoder;
  KeyFeeder feeder;
  // Pastes up to this number were cut off (a full field, Esc, Ctrl-C): what
  // still comes of them is dropped too.
  uint32_t pastes_dropped = 0;
  Renderer renderer;
  TerminalInput input;
  EmulatedMouse mouse;
  host::HostDevices& host;
  TerminalSession session;

  bool keep_screen = false;
  bool finished = false;
  bool child_running = false;
  bool size_asked = false;        // the terminal was asked once to take 80 x 25
  bool in_size_notice = false;    // Esc, Ctrl-C and q now end the program
  int64_t last_byte_ms = 0;       // when the decoder last got bytes
  TerminalGeometry notice_shown;  // the size the too-small notice was drawn for
  std::string frame;
  std::vector<InputEvent> events;
  // While answers to the terminal queries may still come, and until when.
  std::optional<ReplyParser> replies;
  int64_t replies_until_ms = 0;
};

// Never destroyed: the exit handlers and signal paths may need it to the last.
BackendState* g_backend = nullptr;

void Finish();

// Esc, Ctrl-C and q, typed (not pasted), end the program from the too-small
// notice.
bool EndsFromNotice(const InputEvent& e) {
  if (e.type != InputEvent::Type::kKey || e.pasted) return false;
  const uint8_t ch = e.key.ch;
  return ch == 27 || ch == 3 || ch == 'q' || ch == 'Q';
}

// Ends the process by sig with its default action, unless it was ignored from
// the start.
[[noreturn]] void EndBySignal(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_IGN) {
    signal(sig, SIG_DFL);
    raise(sig);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, sig);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  }
  _exit(128 + sig);
}

// Ends the program told to end from outside while it waits: by a terminating
// signal (sig), its terminal gone (SIGHUP) or the user leaving the too-small
// notice (0). The terminal is given back first, so that nothing is drawn on the
// way out; the program's own outside-end shutdown runs with those signals held
// off; no exit handler of the program runs, so that nothing half done is
// written. Then it ends as the signal would (a signal ignored from the start
// stays so), or with status 0.
[[noreturn]] void EndFromOutside(int sig) {
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  g_backend->keep_screen = false;
  Finish();
  RunOutsideEndShutdown();
  RemoveRunFiles();
  if (sig == 0) _exit(0);
  EndBySignal(sig);
}

// Leaves from the too-small notice, which may stand in the middle of any
// screen update.
[[noreturn]] void EndFromNotice() {
  EndFromOutside(0);
}

// Drops every paste begun so far: the keys not yet handed over, and those
// still to come. True when keys were held.
bool DropPastes() {
  BackendState& b = *g_backend;
  b.pastes_dropped = b.decoder.Pastes();
  return b.feeder.DropPaste();
}

// Esc and Ctrl-C, typed, stop a paste that is still being handed over.
bool StopsPaste(const InputEvent& e) {
  return !e.pasted && (e.key.ch == 27 || e.key.ch == 3);
}

// waited: the keys came while the program was busy (in a pause), as keys pile
// up in a PC's keyboard buffer; all others arrived while the program looked
// for them, and are handed over one by one however many came in one read.
bool Deliver(bool waited) {
  BackendState& b = *g_backend;
  for (const InputEvent& e : b.events) {
    if (b.in_size_notice && EndsFromNotice(e)) EndFromNotice();
    if (e.type == InputEvent::Type::kMouse) {
      b.mouse.Apply(e.mouse);
      continue;
    }
    if (e.pasted && e.paste <= b.pastes_dropped) continue;
    if (StopsPaste(e)) DropPastes();
    if (waited && !e.pasted && !b.feeder.Holding()) {
      keyboard().Push(e.key);
    } else {
      b.feeder.Add(e.key, e.pasted);
    }
  }
  const bool any = !b.events.empty();
  b.events.clear();
  return any;
}

// The program looks at an empty keyboard: the next held key may go in.
bool HandOverKey(bool program_waits) {
  if (!keyboard().Empty()) return false;
  const std::optional<BiosKey> key = g_backend->feeder.Next(program_waits);
  if (key) keyboard().Push(*key);
  return key.has_value();
}

[[noreturn]] void TerminalLost() {
  EndFromOutside(SIGHUP);
}

// Waits up to timeout_ms for the terminal; decodes what it sent. True when a
// key or mouse event came; *woke when a signal asked for attention.
bool ReadTerminal(int timeout_ms, bool* woke, bool waited = false) {
  BackendState& b = *g_backend;
  pollfd fds[2] = {{tty::InputFd(), POLLIN, 0}, {tty::WakeFd(), POLLIN, 0}};
  const nfds_t count = tty::WakeFd() >= 0 ? 2 : 1;
  const int ready = poll(fds, count, timeout_ms);
  if (const int sig = tty::ConsumeEndSignal()) EndFromOutside(sig);
  if (ready <= 0) return false;
  if (count == 2 && fds[1].revents != 0) {
    tty::DrainWake();
    *woke = true;
  }
  if ((fds[0].revents & POLLIN) != 0) {
    char buf[1024];
    const ssize_t n = read(tty::InputFd(), buf, sizeof buf);
    if (n > 0) {
      std::string_view bytes(buf, static_cast<size_t>(n));
      std::string keys;
      if (b.replies) {
        b.replies->Feed(bytes, &keys);
        if (b.replies->Done() || NowMs() >= b.replies_until_ms) {
          b.replies->Finish(&keys);
          b.replies.reset();
        }
        bytes = keys;
      }
      b.decoder.Feed(bytes, b.events);
      b.last_byte_ms = NowMs();
      return Deliver(waited);
    }
    if (n < 0 && errno == EIO) TerminalLost();
  }
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) TerminalLost();
  return false;
}

// When the decoder next has to give up waiting for the rest of what it holds;
// -1 when it holds nothing.
int64_t DecoderDeadline() {
  const BackendState& b = *g_backend;
  if (b.decoder.Pending()) return b.last_byte_ms + kEscTimeoutMs;
  if (b.decoder.InPaste()) return b.last_byte_ms + kPasteEndTimeoutMs;
  return -1;
}

// Stops looking for late answers once their time is over, or once a cut-off
// sequence has waited as long as an Esc key would: Esc alone is then a key.
void EndRepliesIfDue() {
  BackendState& b = *g_backend;
  if (!b.replies) return;
  const int64_t now = NowMs();
  if (now < b.replies_until_ms &&
      !(b.replies->Holding() && now >= b.last_byte_ms + kEscTimeoutMs)) {
    return;
  }
  std::string keys;
  b.replies->Finish(&keys);
  b.replies.reset();
  if (!keys.empty()) b.decoder.Feed(keys, b.events);
}

bool ExpireIfDue() {
  BackendState& b = *g_backend;
  EndRepliesIfDue();
  if (!b.events.empty()) return Deliver(false);
  const int64_t deadline = DecoderDeadline();
  if (deadline < 0 || NowMs() < deadline) return false;
  if (b.decoder.InPaste()) {
    b.decoder.EndPaste(b.events);
  } else {
    b.decoder.Expire(b.events);
  }
  return Deliver(false);
}

bool TooSmall(const TerminalGeometry& g) {
  // A terminal that does not tell its size is taken to be large enough.
  return g.cols > 0 && g.rows > 0 && (g.cols < kColumns || g.rows < kRows);
}

void DrawSizeNotice(const TerminalGeometry& g) {
  const std::string lines[] = {
      "The terminal is " + std::to_string(g.cols) + " x " + std::to_string(g.rows) + ".",
      "This program needs " + std::to_string(kColumns) + " x " + std::to_string(kRows) + ".",
      "Please make it larger.", "Esc, Ctrl-C or q ends the program."};
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  int row = 1;
  for (const std::string& line : lines) {
    if (row > g.rows) break;
    out += "\x1b[" + std::to_string(row++) + "H";
    out += line.substr(0, static_cast<size_t>(g.cols));
  }
  tty::Write(out);
}

// Asks the terminal (xterm's window operation) to grow to at least 80 x 25;
// one that does not take it ignores it.
void AskForSize(const TerminalGeometry& g) {
  tty::Write("\x1b[8;" + std::to_string(std::max(g.rows, kRows)) + ";" +
             std::to_string(std::max(g.cols, kColumns)) + "t");
}

// The program waits here until the terminal holds 80 x 25, or the user leaves.
void WaitUntilLargeEnough() {
  BackendState& b = *g_backend;
  TerminalGeometry g = tty::Size();
  if (!TooSmall(g)) return;
  int64_t notice_from = NowMs();
  if (!b.size_asked) {
    // Once only: a user who makes the terminal small again means it.
    b.size_asked = true;
    AskForSize(g);
    notice_from += kResizeAnswerMs;
  }
  b.notice_shown = {};
  b.in_size_notice = true;
  while (TooSmall(g)) {
    const int64_t now = NowMs();
    if (now >= notice_from && (g.cols != b.notice_shown.cols || g.rows != b.notice_shown.rows)) {
      DrawSizeNotice(g);
      b.notice_shown = g;
    }
    int64_t timeout = now < notice_from ? notice_from - now : kSizeCheckMs;
    if (DecoderDeadline() >= 0)
      timeout = std::min(timeout, std::max<int64_t>(DecoderDeadline() - now, 0));
    bool woke = false;
    ReadTerminal(static_cast<int>(timeout), &woke);
    ExpireIfDue();
    tty::ConsumeResized();
    if (tty::ConsumeRetaken()) b.notice_shown = {};
    g = tty::Size();
  }
  b.in_size_notice = false;
  b.renderer.Invalidate();
}

void PresentScreen() {
  BackendState& b = *g_backend;
  if (b.child_running || !tty::Taken()) return;
  // A resized or re-taken terminal may hold anything: draw it all again.
  if (tty::ConsumeResized()) b.renderer.Invalidate();
  if (tty::ConsumeRetaken()) b.renderer.Invalidate();
  if (video().IsTextMode()) WaitUntilLargeEnough();
  b.frame.clear();
  b.renderer.Render(video(), b.frame);
  if (!b.frame.empty()) tty::Write(b.frame);
}

// The text screen's rows down to the cursor's as plain text, for the terminal's
// normal screen: what the program showed last stays readable there.
void PrintTextScreen() {
  const Video& v = video();
  if (!v.IsTextMode()) return;
  std::string out;
  const int last = std::clamp(v.cursor_row, 0, kRows - 1);
  for (int row = 0; row <= last; ++row) {
    std::string line;
    int used = 0;  // bytes of line up to its last non-blank cell
    for (int col = 0; col < kColumns; ++col) {
      const uint8_t ch = v.Char(col, row);
      const char32_t glyph = Cp437ToUnicode(ch);  // never a control character
      AppendUtf8(line, glyph);
      if (glyph != U' ' && glyph != 0xA0) used = static_cast<int>(line.size());
    }
    line.resize(static_cast<size_t>(used));
    if (row == last && line.empty()) break;
    out += line;
    out += "\r\n";
  }
  tty::Write(out);
}

void Finish() {
  if (g_backend == nullptr || g_backend->finished) return;
  g_backend->finished = true;
  const bool was_taken = tty::Taken();
  tty::Release();
  if (g_backend->keep_screen && was_taken) PrintTextScreen();
  g_backend->host.speaker.Close();
}

TerminalAbilities AskTerminalAbilitiesNow(int wait_ms) {
  BackendState& b = *g_backend;
  b.replies.emplace();
  tty::Write(AbilityQueriesFor(std::getenv("TMUX"), std::getenv("STY"), std::getenv("TERM")));
  const int64_t until = NowMs() + wait_ms;
  std::string keys;
  while (!b.replies->Done()) {
    const int64_t left = until - NowMs();
    pollfd fd{tty::InputFd(), POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    char buf[1024];
    const ssize_t n = read(tty::InputFd(), buf, sizeof buf);
    if (n <= 0) break;
    b.replies->Feed(std::string_view(buf, static_cast<size_t>(n)), &keys);
  }
  const TerminalAbilities abilities = b.replies->Abilities();
  if (b.replies->Done()) {
    b.replies->Finish(&keys);
    b.replies.reset();
  } else {
    b.replies_until_ms = NowMs() + kLateAnswerMs;
  }
  if (!keys.empty()) {
    b.decoder.Feed(keys, b.events);
    b.last_byte_ms = NowMs();
    Deliver(false);
  }
  return abilities;
}

void TerminalSession::Present() {
  PresentScreen();
}

void TerminalSession::ReleaseForChild() {
  PresentScreen();
  g_backend->child_running = true;
  tty::Release();
  PrintTextScreen();
  g_backend->mouse.ForgetTerminalPosition();
}

void TerminalSession::ReclaimAfterChild() {
  BackendState& b = *g_backend;
  b.child_running = false;
  b.decoder.Reset();
  b.feeder.Clear();
  tty::Take();
  b.renderer.Invalidate();
  PresentScreen();
}

void TerminalSession::KeepScreenOnExit() {
  g_backend->keep_screen = true;
}

void TerminalSession::ReportOnExit(std::string_view line) {
  exit_reports_.emplace_back(line);
}

void TerminalSession::Exit(int code) {
  // Leaving restores the terminal's normal screen, which hides a last frame
  // unless the text screen is to be printed there.
  if (g_backend->keep_screen) PresentScreen();
  Finish();
  for (const std::string& line : exit_reports_) {
    command_line::PrintNamedLine(stderr, line);
  }
  // A terminating signal that came on this way out was only put off.
  if (const int sig = tty::ConsumeEndSignal()) {
    RemoveRunFiles();
    EndBySignal(sig);
  }
  std::exit(code);
}

void TerminalInput::Pump(int wait_ms) {
  if (g_backend->child_running || !tty::Taken()) return;
  if (wait_ms <= 0) {
    // A look without waiting (a flush of typed-ahead keys asks this way)
    // reads before the screen is shown: a key typed in answer to the new
    // screen can only come after it, and is not thrown away with the rest.
    bool woke = false;
    ReadTerminal(0, &woke);
    ExpireIfDue();
    PresentScreen();
    HandOverKey(false);
    return;
  }
  PresentScreen();
  const int64_t deadline = NowMs() + wait_ms;
  for (;;) {
    if (HandOverKey(true)) return;
    if (ExpireIfDue()) return;
    const int64_t now = NowMs();
    int64_t timeout = std::max<int64_t>(deadline - now, 0);
    int64_t wake_at = DecoderDeadline();
    if (g_backend->replies && g_backend->replies->Holding()) {
      const int64_t replies_at = g_backend->last_byte_ms + kEscTimeoutMs;
      wake_at = wake_at < 0 ? replies_at : std::min(wake_at, replies_at);
    }
    if (wake_at >= 0) {
      timeout = std::min(timeout, std::max<int64_t>(wake_at - now, 0));
    }
    bool woke = false;
    if (ReadTerminal(static_cast<int>(timeout), &woke) || ExpireIfDue()) {
      HandOverKey(true);
      return;
    }
    if (woke) PresentScreen();
    if (NowMs() >= deadline) return;
  }
}

bool TerminalInput::DropPaste() {
  return DropPastes();
}

void TerminalInput::TakePiledUp() {
  // What came while the program paused waited, as keys pile up in a PC's
  // keyboard buffer: it reaches the keyboard together.
  if (!TerminalActive()) return;
  bool woke = false;
  ReadTerminal(0, &woke, true);
}

std::string_view TermName() {
  const char* term = std::getenv("TERM");
  return term != nullptr ? term : "";
}

}  // namespace

bool OpenTerminal(std::string* why) {
  return tty::IsOpen() || tty::Open(why, FlavourFromTerm(TermName()) == TermFlavour::kLinuxConsole);
}

void InstallTerminalBackend(host::HostDevices& host) {
  if (g_backend != nullptr) return;
  const std::string_view term = TermName();
  const char* no_color = std::getenv("NO_COLOR");
  const bool colour = TerminalHasColours(term, no_color != nullptr && *no_color != '\0');
  g_backend = new BackendState(FlavourFromTerm(term), colour, host);
  BackendState& b = *g_backend;
  host.speaker.SetReporter(ReportLine);
  platform::Install({&b.mouse, &host.speaker, &host.clock, &host.dos, &b.session});
  // A terminal without colours is the monochrome adapter.
  console().SetMode(colour ? kModeColourText : kModeMonoText);
  if (tty::IsOpen()) {
    keyboard().AddSource(&b.input);
    tty::Take();
  }
  std::atexit(Finish);
}

void ReportLine(std::string_view line) {
  if (TerminalActive()) {
    g_backend->session.ReportOnExit(line);
    return;
  }
  command_line::PrintNamedLine(stderr, line);
}

bool TerminalActive() {
  return g_backend != nullptr && !g_backend->child_running && tty::Taken();
}

TerminalGeometry TerminalSize() {
  return tty::Size();
}

void WriteToTerminal(std::string_view bytes) {
  if (TerminalActive()) tty::Write(bytes);
}

TerminalAbilities AskTerminalAbilities(int wait_ms) {
  if (!TerminalActive()) return {};
  return AskTerminalAbilitiesNow(wait_ms);
}

}  // namespace platform::terminal
