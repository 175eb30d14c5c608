// The program: its console lines, the song prompt, the key check on a real
// terminal (a pty) and the real binary against a driver on a socket.
#include "songplay/run.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/driver.h"
#include "song/memory_files.h"
#include "tests/songplay/fake_socket_driver.h"
#include "tests/songplay/recording_driver.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
using ::testing::ElementsAre;

// The bank search looks for the package's bank two folders above the program.
constexpr char kProgramPath[] = "/memory/songplay";

// Flushes and rewinds the stream, then reads it to the end; the position is left at the end
// afterwards.
std::string ReadAllOf(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
  return text;
}

// Three notes of 2 ticks on voice 0 using PIANO1, the instrument every bank here holds; they are
// sent as three calls of function 14.
RolSong ThreeNotes() {
  RolSong s;
  s.voices[0].instruments = {{0, "PIANO1"}};
  s.voices[0].notes = {{60, 2}, {62, 2}, {64, 2}};
  return s;
}

class RunTest : public ::testing::Test {
 protected:
  // MemoryFiles serves RunSongplay's files instead of the disk and logs opens and reads. The
  // program path decides where the package bank is looked for.
  void SetUp() override {
    dos_.SetProgramPath(kProgramPath);
    BankDescription bank;
    bank.instruments = {Instrument("PIANO1", 1)};
    dos_.Add("standard.bnk", WriteBank(bank));
    dos_.Add("song.rol", WriteRol(ThreeNotes()));
    // Standard output and standard error go into tmpfiles, so Out and Err can compare them whole.
    out_ = std::tmpfile();
    err_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
  }
  // Runs with `input` as standard input (not a terminal).
  int Run(std::vector<std::string> args, const std::string& input = "") {
    // The input is a tmpfile, which is not a terminal, so the key check never reads it as a key.
    std::FILE* in = std::tmpfile();
    std::fputs(input.c_str(), in);
    std::rewind(in);
    const int status = RunSongplay(args, in, out_, err_, dos_, RunOptions{1});
    std::fclose(in);
    return status;
  }
  std::string Out() { return ReadAllOf(out_); }
  std::string Err() { return ReadAllOf(err_); }
  // Counts calls of function 14, one for each time a note is handed to the driver, refused ones
  // included.
  int NotesSent() const {
    int n = 0;
    for (const RecordedCall& c : driver_.Calls()) n += c.function == 14;
    return n;
  }

  song::MemoryFiles dos_{song::MemoryFiles::Logging::kOpensAndReads};
  // Constructing driver_ installs it as the transport RunSongplay talks to; its version 0x0102
  // prints as 1.2.
  RecordingDriver driver_{0x0102};
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
};

TEST_F(RunTest, AnAbsentDriverGivesItsMessageAndOneLineOnHowToStartIt) {
  // absent makes FetchIdentity report no answer. No call is made and no file is opened, so the
  // driver is checked before the song.
  driver_.absent = true;
  EXPECT_EQ(Run({"song.rol"}), 1) << "nothing was played";
  EXPECT_EQ(Out(), "Sound driver not installed, aborting application");
  EXPECT_THAT(Err(),
              ::testing::MatchesRegex("[^\n]*systemctl --user start fb-sounddrv.socket[^\n]*\n"));
  EXPECT_TRUE(driver_.Calls().empty());
  EXPECT_TRUE(dos_.Opened().empty());
}

TEST_F(RunTest, ABusyDriverIsNotCalledAbsent) {
  // busy is told apart from absent: nothing goes to standard output, and standard error gets a
  // message of its own.
  driver_.busy = true;
  EXPECT_NE(Run({"song.rol"}), 0);
  EXPECT_EQ(Out(), "");
  EXPECT_THAT(Err(), ::testing::HasSubstr("sound driver is busy"));
  EXPECT_TRUE(driver_.Calls().empty());
}

TEST_F(RunTest, WithoutAnArgumentTheVersionAndThePromptComeFirst) {
  // The typed name is trimmed and only its first word is used: "  song.rol  trailing" plays
  // song.rol.
  EXPECT_EQ(Run({}, "  song.rol  trailing\n"), 0);
  // Standard output holds exactly the version line, a blank line and the prompt, with no newline
  // after the prompt.
  EXPECT_EQ(Out(), "Using sound driver version 1.2\n\nFile name: ");
  EXPECT_EQ(NotesSent(), 3);
  EXPECT_EQ(Err(), "");
}

TEST_F(RunTest, VersionPartsArePrintedInHex) {
  // identity[1] is printed first, and both parts are in lowercase hex without padding: 0x0A and
  // 0x1B give a.1b.
  driver_.identity[0] = 0x1B;
  driver_.identity[1] = 0x0A;
  Run({}, "song.rol");
  EXPECT_EQ(Out(), "Using sound driver version a.1b\n\nFile name: ");
}

TEST_F(RunTest, WithAnArgumentNeitherLineIsPrinted) {
  // Extra arguments are ignored, and standard input is not read for a name when one is given.
  EXPECT_EQ(Run({"song.rol", "ignored"}, "other.rol\n"), 0);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(NotesSent(), 3);
  EXPECT_EQ(driver_.Log().back(), "3(1)");
}

TEST_F(RunTest, LoadErrorsArePrintedAsTheyAreAndExplained) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
  };
  // 200 zero bytes are too short to be read as a ROL song.
  dos_.Add("short.rol", std::vector<uint8_t>(200, 0));
  // Each failure prints its error code on standard output as it is and an explaining songplay:
  // line on standard error. Input that ends before a name is typed counts as a missing song, -2.
  const Case cases[] = {
      {"missing song",
       {"none.rol"},
       "",
       "Error = -2\n",
       "songplay: none.rol: the song file was not found or cannot be opened\n"},
      {"short song",
       {"short.rol"},
       "",
       "Error = -3\n",
       "songplay: short.rol: not a ROL song (too short, or its tracks cannot be read)\n"},
      {"no name typed before the input ends",
       {},
       "",
       "Using sound driver version 1.2\n\nFile name: Error = -2\n",
       "songplay: no song file name was given\n"},
  };
  for (const Case& c : cases) {
    // Both streams are emptied before each case; otherwise the fixture's tmpfiles would still hold
    // the text of the case before.
    for (std::FILE* f : {out_, err_}) {
      std::rewind(f);
      ASSERT_EQ(ftruncate(fileno(f), 0), 0);
    }
    EXPECT_EQ(Run(c.args, c.input), 1) << c.what << ": nothing was played";
    EXPECT_EQ(Out(), c.out) << c.what;
    EXPECT_EQ(Err(), c.err) << c.what;
  }
}

// Without --bank, standard.bnk is looked for in the current folder, then in
// the song's folder, then among the package's files (share/flickbinder under
// the folder of the program's bin folder: /share for /memory/songplay).
TEST_F(RunTest, TheBankIsTheOneGivenOrTheFirstStandardBankFound) {
  BankDescription bank;
  bank.instruments = {Instrument("PIANO1", 1)};
  struct Case {
    const char* what;
    std::vector<std::string> bank_files;  // where a bank lies
    std::string given;                    // --bank
    int status;
    std::string out;
    std::string err;
    std::string opened_bank;
  };
  // The cases pin the search order. With nothing found, the message names all three places. With
  // banks both here and beside the song, the current folder's bank wins. A given name without a
  // dot gets .bnk added.
  const Case cases[] = {
      {"none anywhere",
       {},
       "",
       1,
       "Error = -6\n",
       "songplay: no instrument bank: looked for standard.bnk in the current folder (not "
       "found), songs/standard.bnk (not found) and /share/flickbinder/standard.bnk (not found)\n",
       ""},
      {"beside the song", {"songs/standard.bnk"}, "", 0, "", "", "songs/standard.bnk"},
      {"the package's",
       {"/share/flickbinder/standard.bnk"},
       "",
       0,
       "",
       "",
       "/share/flickbinder/standard.bnk"},
      {"the current folder's first",
       {"standard.bnk", "songs/standard.bnk"},
       "",
       0,
       "",
       "",
       "standard.bnk"},
      {"a given bank that is missing is named",
       {"standard.bnk"},
       "other.bnk",
       1,
       "Error = -6\n",
       "songplay: other.bnk: the instrument bank was not found or cannot be opened\n",
       ""},
      {"a given name without a dot opens the .bnk file",
       {"bk/std.bnk"},
       "bk/std",
       0,
       "",
       "",
       "bk/std.bnk"},
      {"and names that file when it is missing",
       {},
       "bk/std",
       1,
       "Error = -6\n",
       "songplay: bk/std.bnk: the instrument bank was not found or cannot be opened\n",
       ""},
      {"a given file that is not a bank",
       {},
       "songs/song.rol",
       1,
       "Error = -6\n",
       "songplay: songs/song.rol: not an instrument bank, or it cannot be read\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh files for each case, so only that case's banks exist.
    song::MemoryFiles dos{song::MemoryFiles::Logging::kOpensAndReads};
    dos.SetProgramPath(kProgramPath);
    dos.Add("songs/song.rol", WriteRol(ThreeNotes()));
    for (const std::string& place : c.bank_files) dos.Add(place, WriteBank(bank));
    for (std::FILE* f : {out_, err_}) {
      std::rewind(f);
      ASSERT_EQ(ftruncate(fileno(f), 0), 0);
    }
    std::FILE* in = std::tmpfile();
    RunOptions options{1};
    options.bank = c.given;
    // ClearCalls limits NotesSent to this case's calls.
    driver_.ClearCalls();
    EXPECT_EQ(RunSongplay({"songs/song.rol"}, in, out_, err_, dos, options), c.status);
    std::fclose(in);
    EXPECT_EQ(Out(), c.out);
    EXPECT_EQ(Err(), c.err);
    // Every file that was opened is closed again, both on success and on each failure.
    EXPECT_EQ(dos.OpenHandles(), 0);
    // Notes are sent if and only if the run succeeds.
    EXPECT_EQ(NotesSent() > 0, c.status == 0);
    if (!c.opened_bank.empty()) {
      EXPECT_THAT(dos.Opened(), ::testing::Contains(c.opened_bank));
    }
  }
}

TEST_F(RunTest, LongSongNamesAreNotCut) {
  // A 104-character name read from the prompt is opened whole.
  const std::string name = std::string(100, 'n') + ".rol";
  dos_.Add(name, WriteRol(ThreeNotes()));
  Run({}, name + "\n");
  EXPECT_EQ(NotesSent(), 3);
  EXPECT_EQ(dos_.Opened().back(), name);
}

TEST_F(RunTest, InputThatIsNotATerminalIsNeverAKey) {
  // Refused twenty times, then taken: a pipe full of bytes stops nothing.
  int refusals = 20;
  // The first twenty calls of function 14 are refused and later ones taken. Function 4 answers 0
  // at once, and everything else answers 1.
  driver_.answer = [&](const RecordedCall& c) -> std::optional<int16_t> {
    if (c.function == 14 && refusals > 0) {
      --refusals;
      return 0;
    }
    return c.function == 4 ? 0 : 1;
  };
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The pipe holds q and newlines, which would stop the feeding at the first refusal if they were
  // taken as keys.
  ASSERT_EQ(write(fds[1], "q\nq\n", 4), 4);
  close(fds[1]);
  std::FILE* in = fdopen(fds[0], "r");
  RunSongplay({"song.rol"}, in, out_, err_, dos_, RunOptions{1});
  std::fclose(in);
  EXPECT_EQ(refusals, 0);
  // 20 refused calls plus 3 accepted ones make 23: a refused note is sent again until it is taken.
  EXPECT_EQ(NotesSent(), 23);
}

TEST_F(RunTest, ALostDriverEndsTheFeedingWithANote) {
  // nullopt for function 14 means the link is lost; the run must end with status 1 and nothing on
  // standard output.
  driver_.answer = [](const RecordedCall& c) -> std::optional<int16_t> {
    if (c.function == 14) return std::nullopt;
    return 1;
  };
  EXPECT_EQ(Run({"song.rol"}), 1);
  EXPECT_EQ(Out(), "");
  EXPECT_THAT(Err(), ::testing::HasSubstr("sound driver stopped answering"));
}

TEST_F(RunTest, AnUnreadableSongEndIsReported) {
  RolSong s;
  s.voices[0].notes = RepeatNotes({{60, 1}}, 100);
  dos_.Add("long.rol", WriteRol(s));
  driver_.answer = [&](const RecordedCall& c) -> std::optional<int16_t> {
    // From the first call of function 12 on, reads fail, so only what was read before that is
    // played: 64 notes, with status 0 and a note on standard error.
    if (c.function == 12) dos_.FailReads(true);
    return c.function == 4 ? 0 : 1;
  };
  EXPECT_EQ(Run({"long.rol"}), 0) << "what could be read was played";
  EXPECT_EQ(NotesSent(), 64);
  EXPECT_THAT(Err(), ::testing::HasSubstr("could not be read to its end"));
}

// A pty stands in for the user's terminal.
class TerminalTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    // openpty gives both ends. The mode is saved before anything runs, so SameMode can tell
    // whether it was changed and then restored.
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
    RunTest::TearDown();
  }
  // Compares only the local flags, VMIN and VTIME with the saved mode.
  bool SameMode() {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == before_.c_lflag && now.c_cc[VMIN] == before_.c_cc[VMIN] &&
           now.c_cc[VTIME] == before_.c_cc[VTIME];
  }
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

TEST_F(TerminalTest, AKeyStopsTheFeedingAndNeverReachesTheNextReader) {
  const std::string keys[] = {"x", "\x1b[A"};  // a letter; an arrow, three bytes
  for (const std::string& key : keys) {
    termios during{};
    int refused = 0;
    // Every note is refused, so feeding goes on. At the fifth refusal the mode in use is captured
    // and the key is typed on the master side, as from a keyboard.
    driver_.answer = [&](const RecordedCall& c) -> std::optional<int16_t> {
      if (c.function != 14) return c.function == 4 ? 0 : 1;
      if (++refused == 5) {
        tcgetattr(slave_, &during);
        EXPECT_EQ(write(master_, key.data(), key.size()), static_cast<ssize_t>(key.size()));
      }
      return 0;
    };
    // A duplicate of the slave, so fclose closes only the copy and the fixture's descriptor stays
    // open.
    std::FILE* in = fdopen(dup(slave_), "r");
    RunSongplay({"song.rol"}, in, out_, err_, dos_, RunOptions{1});
    std::fclose(in);
    EXPECT_GE(refused, 5);
    // The key may be noticed a refusal or two later, but by the seventh at most.
    EXPECT_LE(refused, 7) << "the key ends the feeding at once";
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "single keys, no echo, while feeding";
    EXPECT_TRUE(SameMode()) << "the terminal is restored";
    // Nothing of the key is left for the shell, and nothing was echoed.
    termios raw = before_;
    // Raw mode lets poll see even a single leftover byte, which canonical mode would hold back
    // until a newline.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    pollfd left{slave_, POLLIN, 0};
    EXPECT_EQ(poll(&left, 1, 50), 0) << "bytes of the key are still waiting";
    pollfd echo{master_, POLLIN, 0};
    // Any byte on the master side here would be an echo of the key.
    EXPECT_EQ(poll(&echo, 1, 0), 0);
    // The saved mode is put back before the next key's round.
    tcsetattr(slave_, TCSANOW, &before_);
  }
}

TEST_F(TerminalTest, TheTerminalIsRestoredWhenStoppedOrEndedBySignals) {
  // The run happens in a forked child: only a signal ends it, and the test process must outlive it
  // to check the terminal.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, so that the stop signal is not discarded.
    setpgid(0, 0);
    // Refuses every note for ever: only a signal ends this.
    driver_.answer = [](const RecordedCall& c) -> std::optional<int16_t> {
      return c.function == 14 || c.function == 4 ? 0 : 1;
    };
    std::FILE* in = fdopen(dup(slave_), "r");
    RunSongplay({"song.rol"}, in, out_, err_, dos_, RunOptions{1});
    _exit(0);
  }
  // Checks the mode every 10 ms, for up to five seconds, until it matches `same`.
  auto wait_for = [&](bool same) {
    for (int i = 0; i < 500 && SameMode() != same; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return SameMode() == same;
  };
  EXPECT_TRUE(wait_for(false)) << "feeding puts the terminal in single-key mode";
  // SIGTSTP stops the child, and WUNTRACED lets waitpid return on that stop.
  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(SameMode()) << "restored while stopped";
  kill(child, SIGCONT);
  EXPECT_TRUE(wait_for(false)) << "single-key mode again once continued";
  // The child must die by SIGTERM itself, not exit, after putting the terminal back.
  kill(child, SIGTERM);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(SameMode()) << "restored when ended";
}

// A fatal signal goes on to the handler that was there before (a sanitizer's,
// which reports), after the terminal is restored.
TEST_F(TerminalTest, AFatalSignalStillReachesTheHandlerFromBefore) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A handler installed before RunSongplay runs; exiting with 42 shows that it was reached.
    signal(SIGSEGV, [](int) { _exit(42); });
    driver_.answer = [](const RecordedCall& c) -> std::optional<int16_t> {
      return c.function == 14 || c.function == 4 ? 0 : 1;
    };
    std::FILE* in = fdopen(dup(slave_), "r");
    RunSongplay({"song.rol"}, in, out_, err_, dos_, RunOptions{1});
    _exit(0);
  }
  // Waits up to five seconds for the feeding to change the mode.
  for (int i = 0; i < 500 && SameMode(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(SameMode()) << "feeding puts the terminal in single-key mode";
  // SIGSEGV is sent by kill, so the handler is reached without any real fault.
  kill(child, SIGSEGV);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "the handler from before ran";
  EXPECT_TRUE(SameMode()) << "restored first";
}

// The real program, started as a user would, against a driver on a socket.
class BinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in XXXXXX and creates the folder; TearDown removes it with everything in it.
    char tmpl[] = "/tmp/songplay-run-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::string Command(const std::vector<std::string>& args) const {
    std::string command =
        "cd '" + dir_ + "' && SOUNDDRV_SOCKET='" + dir_ + "/drv.sock' '" + SONGPLAY_BINARY + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    return command;
  }
  // Runs songplay in the folder with stdin from /dev/null; gives stdout and
  // stderr and the exit status.
  int Run(const std::vector<std::string>& args, std::string* out, std::string* err) {
    // The shell runs songplay with standard input from /dev/null and both outputs in files in the
    // folder; the shell's exit status is songplay's.
    const int status = std::system((Command(args) + " </dev/null >out.txt 2>err.txt").c_str());
    *out = Slurp(dir_ + "/out.txt");
    *err = Slurp(dir_ + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::string dir_;
};

TEST_F(BinaryTest, WithoutADriverTheMessageAndTheHintArePrinted) {
  std::string out, err;
  EXPECT_EQ(Run({"song.rol"}, &out, &err), 1);
  // The driver message carries no newline of its own when standard output is a file.
  EXPECT_EQ(out, "Sound driver not installed, aborting application");
  EXPECT_TRUE(err.starts_with("songplay: start the driver")) << err;
  EXPECT_NE(err.find("systemctl --user start fb-sounddrv.socket"), std::string::npos) << err;
}

TEST_F(BinaryTest, OnATerminalTheHintStartsALineOfItsOwn) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Standard output and standard error go to the same pty, so the text arrives in the order a user
  // would see it.
  const std::string command = Command({"song.rol"}) + " </dev/null >&" + std::to_string(slave) +
                              " 2>&" + std::to_string(slave);
  const int status = std::system(command.c_str());
  close(slave);
  std::string shown;
  char buffer[512];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
  close(master);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_TRUE(
      shown.starts_with("Sound driver not installed, aborting application\r\nsongplay: "
                        "start the driver"))
      << shown;
}

TEST_F(BinaryTest, ASongIsSentThroughTheSocket) {
  BankDescription bank;
  bank.instruments = {Instrument("PIANO1", 1)};
  // The upper-case name must still be found as the standard bank.
  Write("STANDARD.BNK", WriteBank(bank));  // copied from a DOS disk
  Write("tune.rol", WriteRol(ThreeNotes()));
  int refused = 0;
  // The fake driver on the socket refuses the first two calls of function 14 and answers 0 to
  // function 4; everything else gets 1.
  FakeSocketDriver driver(dir_ + "/drv.sock", DriverIdentity(0x0100),
                          [&](const WireFrame& f) -> int16_t {
                            if (f.function == 14 && refused < 2) return ++refused, 0;
                            return f.function == 4 ? 0 : 1;
                          });
  ASSERT_TRUE(driver.Start());
  std::string out, err;
  EXPECT_EQ(Run({"tune.rol"}, &out, &err), 0);
  driver.Stop();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  std::vector<std::string> calls;
  for (const WireFrame& f : driver.Frames()) {
    std::string line = std::to_string(f.function);
    // Calls of 16 also show their word count, so a change in what is sent with that call shows up
    // in the list.
    if (f.function == 16) line += "/" + std::to_string(f.words.size());
    calls.push_back(line);
  }
  // The first note is refused twice: playing goes on at the first refusal.
  EXPECT_THAT(calls, ElementsAre("65535", "5", "0", "23", "10", "6", "18", "2", "9", "6", "12",
                                 "16/30", "14", "3", "14", "14", "14", "14"));
}

TEST_F(BinaryTest, AFolderGivenForTheSongOrTheBankIsNamedAsOne) {
  BankDescription bank;
  bank.instruments = {Instrument("PIANO1", 1)};
  Write("standard.bnk", WriteBank(bank));
  Write("tune.rol", WriteRol(ThreeNotes()));
  ASSERT_EQ(mkdir((dir_ + "/folder.rol").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ + "/folder.bnk").c_str(), 0700), 0);
  // This driver answers 1 to everything, so only the folder checks can fail.
  FakeSocketDriver driver(dir_ + "/drv.sock", DriverIdentity(0x0100),
                          [](const WireFrame&) -> int16_t { return 1; });
  ASSERT_TRUE(driver.Start());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"folder.rol"}, "songplay: folder.rol: is a directory, not a song file\n"},
      {{"--bank", "folder.bnk", "tune.rol"},
       "songplay: folder.bnk: is a directory, not an instrument bank\n"},
  };
  for (const auto& [args, says] : cases) {
    std::string out, err;
    EXPECT_EQ(Run(args, &out, &err), 1);
    EXPECT_EQ(err, says);
  }
  driver.Stop();
}

// A song named on the command line may be a pipe, which can be read only
// once; songplay opens a song more than once (to measure, check and play it).
// Each mode gives from a FIFO, or from a pipe on standard input, what it gives
// from the file itself.
TEST_F(BinaryTest, ASongFromAPipeGivesWhatTheFileGives) {
  BankDescription bank;
  bank.instruments = {Instrument("PIANO1", 1)};
  Write("STANDARD.BNK", WriteBank(bank));
  Write("tune.rol", WriteRol(ThreeNotes()));
  ASSERT_EQ(mkdir((dir_ + "/piped").c_str(), 0700), 0);
  // A FIFO under the song's name in another folder. It holds data only while a writer started in
  // the background feeds it, so it can be read once.
  ASSERT_EQ(mkfifo((dir_ + "/piped/tune.rol").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;  // the song is named last, or before the picture
    std::string output;             // the file written, compared byte for byte
  } const cases[] = {
      {{"--wav", "out.wav"}, "out.wav"},
      {{"--out", "out.flac"}, "out.flac"},
      {{"--midi", "out.mid"}, "out.mid"},
      {{"--picture", "64"}, "out.png"},
  };
  // Runs songplay on `song` after `feed` (the shell's start of a pipeline).
  auto run = [&](std::vector<std::string> args, const std::string& song, const std::string& feed,
                 std::string* err) {
    args.push_back(song);
    // --picture takes the size before the song and the output file after it.
    if (args.front() == "--picture") args.push_back("out.png");
    // timeout 60 ends any run that waits on the FIFO for ever.
    std::string command = "cd '" + dir_ + "' && " + feed + "timeout 60 '" + SONGPLAY_BINARY + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    const int status = std::system((command + " >out.txt 2>err.txt").c_str());
    *err = Slurp(dir_ + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const std::pair<std::string, std::string> pipes[] = {
      {"piped/tune.rol", "(cat tune.rol >piped/tune.rol &) && "},
      {"/dev/stdin", "cat tune.rol | "},
  };
  for (const Case& c : cases) {
    std::string err;
    ASSERT_EQ(run(c.args, "tune.rol", "", &err), 0) << c.args[0] << ": " << err;
    const std::string from_file = Slurp(dir_ + "/" + c.output);
    ASSERT_FALSE(from_file.empty());
    for (const auto& [song, feed] : pipes) {
      if (song == "/dev/stdin" && c.args[0] == "--midi") continue;  // named after the song
      // The file run's output is removed, so each pipe run must write it anew.
      std::filesystem::remove(dir_ + "/" + c.output);
      EXPECT_EQ(run(c.args, song, feed, &err), 0) << c.args[0] << " " << song << ": " << err;
      EXPECT_EQ(err, "") << c.args[0] << " " << song;
      EXPECT_TRUE(Slurp(dir_ + "/" + c.output) == from_file) << c.args[0] << " " << song;
    }
  }

  // Played through the driver: the same calls.
  std::vector<std::vector<WireFrame>> played;
  // The song from the file and from the FIFO, each against a fresh driver, so the two call lists
  // can be compared frame by frame.
  for (const auto& [song, feed] : {std::pair<std::string, std::string>{"tune.rol", ""}, pipes[0]}) {
    FakeSocketDriver driver(dir_ + "/drv.sock", DriverIdentity(0x0100),
                            [](const WireFrame& f) -> int16_t { return f.function == 4 ? 0 : 1; });
    ASSERT_TRUE(driver.Start());
    std::string err;
    const std::string command = "cd '" + dir_ + "' && " + feed + "SOUNDDRV_SOCKET='" + dir_ +
                                "/drv.sock' timeout 60 '" + SONGPLAY_BINARY + "' '" + song +
                                "' </dev/null >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    driver.Stop();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << song;
    EXPECT_EQ(Slurp(dir_ + "/err.txt"), "") << song;
    played.push_back(driver.Frames());
  }
  // The same number of frames, with each function and its words equal.
  ASSERT_EQ(played[0].size(), played[1].size());
  for (size_t i = 0; i < played[0].size(); ++i) {
    EXPECT_EQ(played[0][i].function, played[1][i].function) << i;
    EXPECT_EQ(played[0][i].words, played[1][i].words) << i;
  }
}

}  // namespace
}  // namespace songplay::testing
