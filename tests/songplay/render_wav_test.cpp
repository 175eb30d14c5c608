// songplay --wav against sounddrv --wav: the same song gives the same bytes
// both ways; a running driver is never called; errors are one line with
// their exit status and leave no file; the progress line shows on a
// terminal only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/sounddrv/client.h"
#include "tests/sounddrv/song_files.h"

namespace {

using namespace sounddrv_test;
using Clock = std::chrono::steady_clock;

// The instrument every song here plays; its 28 values are written to the bank as they stand.
BankInstrument Sine() {
  return {"SINE", {0, 1, 0, 0,  0, 1, 0, 15, 63, 0, 0, 0, 1,  //
                   0, 1, 0, 15, 0, 1, 0, 15, 0,  0, 0, 0, 0,  //
                   0, 0}};
}

// The same name with a brighter sound: feedback and a square-ish carrier.
BankInstrument Bright() {
  return {"SINE", {0, 2, 5, 0,  0, 1, 0, 15, 20, 0, 0, 0, 0,  //
                   0, 3, 0, 15, 0, 1, 0, 15, 0,  0, 0, 0, 0,  //
                   1, 3}};
}

// Voice 0 lasts 216 ticks. At 48 ticks a beat, the first 96 are two beats at 120 and the other 120
// ticks are two and a half beats at 180 after the ×1.5 change: 1.0 + 0.83 s, shown as 1.8 s.
SongDescription TestSong() {
  SongDescription song;
  song.voices[0].instruments = {{0, "SINE"}};
  song.voices[0].notes = {{60, 48}, {0, 24}, {64, 48}, {67, 96}};
  song.voices[1].instruments = {{0, "SINE"}};
  song.voices[1].notes = {{0, 96}, {72, 48}, {57, 48}};
  song.tempo_changes = {{96, 1.5f}};
  return song;
}

// Reads the whole file as bytes. A missing file reads as an empty string, which the size checks
// and the comparisons rely on.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

struct Result {
  int status = -1;
  std::string err;
};

// Runs a program in dir with stdin /dev/null and stdout discarded; stderr is
// collected (or goes to err_fd when given). No terminal is involved.
Result RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                  const std::string& socket, int err_fd = -1) {
  // The pipe collects standard error. When err_fd is given it replaces the pipe in the child, so
  // the pipe gets nothing and the read loop ends when the child exits.
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session leaves the child with no controlling terminal, so songplay sees none even when
    // the tests run in one.
    setsid();
    // 126 marks a failed chdir and 127 a failed exec; both are kept apart from songplay's own
    // statuses 1 and 2.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("SOUNDDRV_SOCKET", socket.c_str(), 1);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(err_fd >= 0 ? err_fd : pipe_fds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent closes its write end first; otherwise read would never see end of file.
  close(pipe_fds[1]);
  Result r;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) r.err.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal becomes 128 + the signal, as a shell reports it, so it can never match the 1
  // or 2 the cases expect.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// sounddrv --foreground --wav in dir, once it listens.
pid_t StartDriver(const std::string& dir, const std::string& socket,
                  const std::vector<std::string>& extra) {
  // Only the driver's standard output is piped. Its first line, which must say it is listening, is
  // awaited before returning, so songplay never connects before the socket exists.
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("SOUNDDRV_SOCKET", socket.c_str(), 1);
    dup2(out[1], STDOUT_FILENO);
    std::vector<std::string> argv = {SOUNDDRV_BIN, "--foreground"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  const std::string line = ReadFirstLine(out[0]);
  EXPECT_NE(line.find("listening on"), std::string::npos) << line;
  return pid;
}

// Unlike RunProgram, a death by signal is reported as -1 here.
int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RenderWav : public ::testing::Test {
 protected:
  // Two banks hold an instrument of the same name, so --bank bright.bnk changes the sound without
  // changing the song.
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir_.path + "/standard.bnk", BankBytes({Sine()})));
    ASSERT_TRUE(WriteFileBytes(dir_.path + "/bright.bnk", BankBytes({Bright()})));
    ASSERT_TRUE(WriteFileBytes(dir_.path + "/song.rol", RolBytes(TestSong())));
  }
  std::string Path(const std::string& name) const { return dir_.path + "/" + name; }
  std::string Socket() const { return Path("drv.sock"); }
  TempDir dir_;
};

TEST_F(RenderWav, SameBytesAsTheResidentDriverRenders) {
  struct Case {
    std::vector<std::string> driver_options;  // of sounddrv
    std::vector<std::string> song_options;    // of songplay, both ways
  };
  // The cases are default options, a rate given both to the driver and to --wav, and another bank
  // given to songplay in both runs.
  const Case cases[] = {
      {{}, {}},
      {{"--rate", "22050"}, {}},
      {{}, {"--bank", "bright.bnk"}},
  };
  std::string previous;
  for (const Case& c : cases) {
    std::vector<std::string> driver = {"--wav", "driver.wav"};
    driver.insert(driver.end(), c.driver_options.begin(), c.driver_options.end());
    // The driver writes driver.wav from what songplay plays through it and exits when the song
    // ends; WaitExit waits for that exit.
    const pid_t pid = StartDriver(dir_.path, Socket(), driver);
    std::vector<std::string> play = {SONGPLAY_BIN};
    play.insert(play.end(), c.song_options.begin(), c.song_options.end());
    play.push_back("song.rol");
    EXPECT_EQ(RunProgram(play, dir_.path, Socket()).status, 0);
    ASSERT_EQ(WaitExit(pid), 0);

    std::vector<std::string> render = {SONGPLAY_BIN, "--wav", "own.wav"};
    render.insert(render.end(), c.driver_options.begin(), c.driver_options.end());
    render.insert(render.end(), c.song_options.begin(), c.song_options.end());
    render.push_back("song.rol");
    // nobody.sock has no listener, so the render must succeed without any driver.
    const Result r = RunProgram(render, dir_.path, Path("nobody.sock"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line off a terminal";

    const std::string expected = FileText(Path("driver.wav"));
    const std::string own = FileText(Path("own.wav"));
    // At least the 44 header bytes plus 44100 bytes, one second of 16-bit mono at 22050 Hz, the
    // lowest rate among the cases.
    ASSERT_GT(expected.size(), 44u + 2 * 22050) << "a second of sound at least";
    EXPECT_TRUE(own == expected) << own.size() << " bytes against " << expected.size();
    // previous starts empty and each case must differ from the one before it, so a case whose
    // options were ignored fails here.
    EXPECT_NE(own, previous) << "each case renders something of its own";
    previous = own;
    EXPECT_FALSE(Exists(Path("own.wav.part")));
  }
}

TEST_F(RenderWav, ARunningDriverIsNotCalled) {
  // The driver listens and logs on the very socket songplay is given, so an empty log shows that
  // --wav never reached it.
  const pid_t pid = StartDriver(dir_.path, Socket(), {"--wav", "idle.wav", "--log", "calls.log"});
  const Result r = RunProgram({SONGPLAY_BIN, "--wav", "own.wav", "song.rol"}, dir_.path, Socket());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(FileText(Path("own.wav")).size(), 44u);
  EXPECT_EQ(FileText(Path("calls.log")), "") << "the resident driver heard nothing";
  // The idle driver does not end on its own; SIGTERM ends it, and it must still exit 0.
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
}

TEST_F(RenderWav, ErrorsAreOneLineAndLeaveNoFile) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"--wav", "out.wav", "missing.rol"}, 1, "the song missing.rol: not found"},
      {{"--wav", "out.wav", "standard.bnk"}, 1, "standard.bnk is not a ROL song"},
      {{"--wav", "out.wav", "--bank", "none.bnk", "song.rol"}, 1, "none.bnk cannot be opened"},
      {{"--wav", "out.wav", "--bank", "song.rol", "song.rol"},
       1,
       "song.rol is not an instrument bank"},
      {{"--wav", "nowhere/out.wav", "song.rol"}, 1, "cannot create nowhere/out.wav.part"},
      {{"--wav", "folder", "song.rol"}, 1, "folder is a directory"},
      {{"--wav"}, 2, "--wav needs a value"},
      {{"--wav", "out.wav"}, 2, "--wav needs the song"},
      {{"--wav", "out.wav", "song.rol", "song.rol"}, 2, "--wav renders one song"},
      {{"--wav", "out.wav", "--rate", "5", "song.rol"}, 2, "from 8000 to 192000"},
      {{"--rate", "22050", "song.rol"}, 2, "--rate is the rate of the file"},
      {{"--wav", "out.wav", "--loud", "song.rol"}, 2, "unknown option: --loud"},
  };
  // The cases run against the socket path with no driver listening on it.
  for (const Case& c : cases) {
    std::vector<std::string> argv = {SONGPLAY_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Result r = RunProgram(argv, dir_.path, Socket());
    SCOPED_TRACE(c.says);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.starts_with("songplay: ")) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // A usage error adds the pointer to --help; anything else is one line.
    const size_t lines = static_cast<size_t>(std::count(r.err.begin(), r.err.end(), '\n'));
    EXPECT_EQ(lines, c.status == 2 ? 2u : 1u) << r.err;
    // After every case there may be no output, no .part file and no nowhere folder; creating
    // nowhere/ in order to write into it would count as a change.
    EXPECT_FALSE(Exists(Path("out.wav")) || Exists(Path("out.wav.part")) ||
                 Exists(Path("nowhere")));
  }
}

// Something at the name the file is written under first (a link to another
// file, a file a killed run left) is neither written through nor taken over,
// by either renderer.
TEST_F(RenderWav, WhatLiesAtThePartNameIsLeftAlone) {
  ASSERT_TRUE(WriteFileBytes(Path("notes.txt"), {'k', 'e', 'e', 'p'}));
  // own.wav.part is a link to notes.txt and driver.wav.part is a file from an earlier run: the
  // names songplay and the driver write under first.
  ASSERT_EQ(symlink("notes.txt", Path("own.wav.part").c_str()), 0);
  ASSERT_TRUE(WriteFileBytes(Path("driver.wav.part"), {'o', 'l', 'd'}));

  const Result r = RunProgram({SONGPLAY_BIN, "--wav", "own.wav", "song.rol"}, dir_.path, Socket());
  EXPECT_EQ(r.status, 0) << r.err;
  const pid_t pid = StartDriver(dir_.path, Socket(), {"--wav", "driver.wav"});
  EXPECT_EQ(RunProgram({SONGPLAY_BIN, "song.rol"}, dir_.path, Socket()).status, 0);
  ASSERT_EQ(WaitExit(pid), 0);

  // Both renderers must still produce their files under other names than the occupied .part ones,
  // and the two files must still agree byte for byte.
  EXPECT_EQ(FileText(Path("own.wav")), FileText(Path("driver.wav")));
  EXPECT_GT(FileText(Path("own.wav")).size(), 44u);
  EXPECT_EQ(FileText(Path("notes.txt")), "keep");
  EXPECT_EQ(FileText(Path("driver.wav.part")), "old");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path)) {
    // The driver's running lock lies beside its socket, which this test keeps here.
    if (e.path().filename() != "drv.sock.lock") names.push_back(e.path().filename());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"bright.bnk", "driver.wav", "driver.wav.part", "notes.txt",
                                      "own.wav", "own.wav.part", "song.rol", "standard.bnk"}));
}

// songplay renders a song again in moments: a file that cannot take its name
// at the end leaves nothing behind, and the line says so.
TEST_F(RenderWav, AFileThatCannotTakeItsNameLeavesNothing) {
  // Half a minute: 1440 ticks at 48 a second, rendered in a second or two.
  SongDescription song;
  song.tempo = 60.0f;
  song.voices[0].instruments = {{0, "SINE"}};
  // Pitches 48, 49 and 50 at 480 ticks each, ten seconds apiece at tempo 60.
  for (int i = 0; i < 3; ++i) song.voices[0].notes.push_back({48 + i, 480});
  ASSERT_TRUE(WriteFileBytes(Path("long.rol"), RolBytes(song)));
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  Result r;
  // songplay runs on a thread of its own so the test can act while the render is under way. Its
  // standard error goes into err_pipe, which is read only after join.
  std::thread run([&] {
    r = RunProgram({SONGPLAY_BIN, "--wav", "out.wav", "long.rol"}, dir_.path, Socket(),
                   err_pipe[1]);
    // Closing the write end once the run is over lets the read loop below reach end of file.
    close(err_pipe[1]);
  });
  // Once the render is under way, a folder takes the file's name.
  const auto give_up = Clock::now() + std::chrono::seconds(60);
  // Waits until the part file holds more than the 44 header bytes, so sample data is being
  // written; after 60 seconds the test goes on regardless.
  while (FileText(Path("out.wav.part")).size() <= 44 && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A directory at out.wav makes renaming the finished file onto that name fail, which is the case
  // the error line must report.
  ASSERT_EQ(mkdir(Path("out.wav").c_str(), 0700), 0);
  run.join();
  std::string err;
  char buffer[512];
  ssize_t n;
  while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) err.append(buffer, n);
  close(err_pipe[0]);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(err.starts_with("songplay: cannot replace out.wav: ")) << err;
  EXPECT_TRUE(err.ends_with("; out.wav was not written\n")) << err;
  // The message must not say the part file was kept, and the file must indeed be gone.
  EXPECT_EQ(err.find("kept"), std::string::npos) << err;
  EXPECT_FALSE(Exists(Path("out.wav.part")));
}

TEST_F(RenderWav, ProgressLineOnATerminalOnly) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  std::string shown;
  std::thread drain([&] {
    char buffer[256];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
  });
  // The slave becomes standard error only; standard output goes to /dev/null, so the progress line
  // can only come through standard error.
  const Result r =
      RunProgram({SONGPLAY_BIN, "--wav", "own.wav", "song.rol"}, dir_.path, Socket(), slave);
  close(slave);
  drain.join();
  close(master);
  EXPECT_EQ(r.status, 0);
  // Two beats at 120 bpm, then two and a half at 180: 1.8 s.
  EXPECT_NE(shown.find("\r[---"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" s of 1.8 s"), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << "cleared at the end: " << shown;
  EXPECT_GT(FileText(Path("own.wav")).size(), 44u);
}

}  // namespace
