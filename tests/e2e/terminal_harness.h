#pragma once
// End-to-end test harness: runs a program in a pseudo-terminal read by a
// terminal emulator (libvterm), as a user's terminal would run it. Keys go in;
// the screen (characters, colours as the PC numbers them, blink), the cursor,
// the terminal's modes and the exit status come out.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

struct Cell {
  char32_t ch = U' ';
  // PC colour numbers (foreground 0-15, background 0-7); -1 is the terminal's
  // default colour, -2 a colour the PC has no number for.
  int fg = -1, bg = -1;
  bool blink = false, bold = false, underline = false, reverse = false;
};

enum class CursorShape { kBlock, kUnderline, kBar };

struct StartOptions {
  std::vector<std::string> args;
  // NAME=value strings added to the inherited environment (replacing the same
  // names); NAME alone removes it.
  std::vector<std::string> env;
  std::string cwd;  // empty: the test's own
  int cols = 80, rows = 25;
  std::string term = "xterm-256color";  // empty: TERM unset
  // Run the program as a shell with job control would: in a process group of
  // its own under a session leader, so that SIGTSTP really stops it.
  bool job_control = false;
  // False: the emulator's own answers to the program's queries (device
  // attributes, cursor reports) are not sent; the test plays the terminal.
  bool emulator_answers = true;
};

class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts program; false when it cannot be started at all.
  bool Start(const std::string& program, const StartOptions& options = {});

  void Send(std::string_view bytes);
  // Takes in what the program wrote, waiting up to ms for the first of it.
  void Pump(int ms = 0);
  // Pumps until done() holds or timeout_ms passes; returns done().
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000);
  bool WaitForText(std::string_view utf8, int timeout_ms = 5000);
  // Pumps until the program has written nothing for quiet_ms.
  void WaitQuiet(int quiet_ms = 200, int timeout_ms = 5000);
  // Pumps until the program has ended; false on timeout.
  bool WaitExit(int timeout_ms = 5000);

  // Screen, 1-based column and row.
  Cell CellAt(int col, int row) const;
  std::string RowText(int row) const;  // UTF-8, trailing blanks removed
  std::string ScreenText() const;      // all rows, joined by newlines
  bool ScreenContains(std::string_view utf8) const;
  int CursorCol() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursor_visible_; }
  CursorShape Shape() const { return cursor_shape_; }
  bool AltScreen() const { return alt_screen_; }
  int MouseMode() const { return mouse_mode_; }  // libvterm's VTERM_PROP_MOUSE value

  pid_t Pid() const { return program_pid_; }
  bool Exited() const { return exited_; }
  int ExitCode() const;    // -1 unless it exited normally
  int ExitSignal() const;  // 0 unless a signal ended it
  void Signal(int sig);
  // Whether the program is stopped (by SIGTSTP or SIGSTOP).
  bool Stopped() const;
  // Sets the terminal's modes, as a shell does when a job stops.
  void SetModes(const termios& modes);
  // Resizes the terminal; the program gets SIGWINCH.
  void Resize(int cols, int rows);

  // What is not as the program found it: the alternate screen still on, the
  // cursor hidden, mouse reports or bracketed paste on, modes changed. Empty
  // when the terminal is restored.
  std::string RestoreProblems() const;

  // The pseudo-terminal's modes now, and as they were before the program ran.
  termios Modes() const;
  const termios& ModesAtStart() const { return modes_at_start_; }

  size_t BytesReceived() const { return output_.size(); }
  const std::string& Output() const { return output_; }

 private:
  static int OnTermProp(int prop, void* value, void* user);
  void Feed(const char* data, size_t size);
  bool ReapChild();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;          // the child the harness started
  pid_t program_pid_ = -1;  // the program: pid_, or its child under job control
  bool exited_ = false;
  int status_ = 0;
  termios modes_at_start_{};
  std::string output_;
  bool cursor_visible_ = true;
  CursorShape cursor_shape_ = CursorShape::kBlock;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;
};

// What an xterm sends for keys.
namespace keys {
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kShiftF1 = "\x1b[1;2P";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
}  // namespace keys

// What a program did when started with no terminal at all.
struct Detached {
  int exit_code = -1;  // -1: it did not exit normally in time (it is killed)
  std::string out, err;
};
// Runs program as a desktop launcher or a CI job would: in a session of its
// own with no controlling terminal, standard input /dev/null, standard output
// and error captured. options.cols, rows and job_control are not used.
Detached RunWithoutTerminal(const std::string& program, const StartOptions& options,
                            int timeout_ms = 20000);

// An environment setting (for StartOptions::env) under which a fault signal
// ends a sanitizer build as it ends a release build, by the signal, rather
// than by the sanitizer's report and exit status 1.
std::string FaultsEndTheProgram();

// An SGR mouse report as an xterm sends it (button 0 left, 1 middle, 2 right;
// 32 added for motion, 35 motion with no button).
std::string MouseReport(int button, int col, int row, bool press = true);

}  // namespace e2e
