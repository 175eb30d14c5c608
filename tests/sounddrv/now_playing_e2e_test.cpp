// songplay on a user's terminal against a live driver whose sound card is
// SDL's disk backend (it takes samples at the device's pace and writes them to
// a file): the line it shows while a song plays, the key that stops the music
// within about a second, and a second songplay that waits for the first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "client.h"
#include "song_files.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace sounddrv_test;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;

// A pure sine with instant attack and release: a note is loud exactly while
// it sounds. Values in the driver's 28-value order.
BankInstrument Sine() {
  return {"SINE", {0, 1, 0, 0,  0, 1, 0, 15, 63, 0, 0, 0, 1,  //
                   0, 1, 0, 15, 0, 1, 0, 15, 0,  0, 0, 0, 0,  //
                   0, 0}};
}

// Quarter-beat notes (an eighth of a second at 120 bpm) for `seconds`.
std::vector<uint8_t> NotesFor(double seconds) {
  SongDescription song;
  song.voices[0].instruments = {{0, "SINE"}};
  for (int i = 0; i < static_cast<int>(seconds * 8); ++i) {
    song.voices[0].notes.push_back({60 + i % 12, 12});
  }
  return RolBytes(song);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t FileSamples(const std::string& path) {
  return FileText(path).size() / 2;
}

// The last sample at or after `from` whose level reaches `level`; -1 if none.
long LastLoud(const std::string& raw, size_t from, int level) {
  const std::string bytes = FileText(raw);
  for (size_t i = bytes.size() / 2; i-- > from;) {
    int16_t s;
    std::memcpy(&s, bytes.data() + 2 * i, 2);
    if (std::abs(s) >= level) return static_cast<long>(i);
  }
  return -1;
}

class LiveDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir_.path + "/standard.bnk", BankBytes({Sine()})));
    socket_ = dir_.path + "/drv.sock";
    device_ = dir_.path + "/device.raw";
    driver_ = fork();
    if (driver_ == 0) {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", device_.c_str(), 1);
      setenv("SOUNDDRV_SOCKET", socket_.c_str(), 1);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDOUT_FILENO);
      execl(SOUNDDRV_BIN, SOUNDDRV_BIN, "--foreground", "--rate", "44100",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && access(socket_.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(access(socket_.c_str(), F_OK), 0) << "the driver never listened";
  }
  void TearDown() override {
    if (driver_ > 0) {
      kill(driver_, SIGTERM);
      waitpid(driver_, nullptr, 0);
    }
  }
  bool StartPlayer(e2e::Terminal& t, const std::string& song) {
    e2e::StartOptions options;
    options.args = {song};
    options.cwd = dir_.path;
    options.env = {"SOUNDDRV_SOCKET=" + socket_};
    return t.Start(SONGPLAY_BIN, options);
  }

  TempDir dir_;
  std::string socket_;
  std::string device_;
  pid_t driver_ = -1;
};

TEST_F(LiveDriver, TheLineShowsWhatPlaysAndAKeyStopsTheMusicWithinAboutASecond) {
  ASSERT_TRUE(WriteFileBytes(dir_.path + "/long.rol", NotesFor(60)));
  e2e::Terminal t;
  ASSERT_TRUE(StartPlayer(t, "long.rol"));
  ASSERT_TRUE(t.WaitForText("long.rol  0:02 / 1:00  any key stops", 10000)) << t.ScreenText();
  // The key's moment in the device's samples.
  const size_t key_at = FileSamples(device_);
  t.Send("q");
  ASSERT_TRUE(t.WaitExit(5000)) << "songplay stops at the key";
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_EQ(t.ScreenText().find("long.rol"), std::string::npos)
      << "the line is left on the screen:\n"
      << t.ScreenText();
  // What the driver held plays out; then the device hears silence.
  for (size_t before = 0;
       FileSamples(device_) < key_at + 3 * kRate && before != FileSamples(device_);) {
    before = FileSamples(device_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  const long last = LastLoud(device_, key_at, 1000);
  ASSERT_GE(last, 0) << "nothing sounded after the key";
  // A second ahead, the last note's eighth of a second, and the device's buffer.
  EXPECT_LT(static_cast<double>(last - static_cast<long>(key_at)) / kRate, 1.5)
      << "notes went on sounding long after the key";
}

TEST_F(LiveDriver, TheLineCoversTheWholeSongAndASecondPlayerSaysItWaits) {
  ASSERT_TRUE(WriteFileBytes(dir_.path + "/first.rol", NotesFor(60)));
  ASSERT_TRUE(WriteFileBytes(dir_.path + "/second.rol", NotesFor(2)));
  e2e::Terminal first;
  ASSERT_TRUE(StartPlayer(first, "first.rol"));
  ASSERT_TRUE(first.WaitForText("any key stops", 10000)) << first.ScreenText();

  e2e::Terminal second;
  ASSERT_TRUE(StartPlayer(second, "second.rol"));
  ASSERT_TRUE(
      second.WaitForText("second.rol  waiting: the sound driver plays for another program", 5000))
      << second.ScreenText();
  first.Send("q");
  ASSERT_TRUE(first.WaitExit(5000));

  // Its turn: the line runs to the song's end, although the song was handed
  // over long before it.
  ASSERT_TRUE(second.WaitForText("second.rol  0:00 / 0:02  any key stops", 5000))
      << second.ScreenText();
  const auto playing = Clock::now();
  ASSERT_TRUE(second.WaitForText("second.rol  0:01 / 0:02", 5000)) << second.ScreenText();
  ASSERT_TRUE(second.WaitExit(10000));
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_GT(Clock::now() - playing, std::chrono::milliseconds(1500))
      << "songplay ended long before its song";
  EXPECT_EQ(second.ScreenText().find("second.rol"), std::string::npos) << second.ScreenText();
}

}  // namespace
