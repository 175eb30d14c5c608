// The driver client: identification, the call routine's words, and the socket
// that stands for the driver's interrupt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/sound/driver.h"
#include "tests/songplay/fake_socket_driver.h"
#include "tests/songplay/recording_driver.h"

namespace songplay::testing {
namespace {

namespace snd = platform::sound;
using ::testing::ElementsAre;

// Exercises the sound driver client through two transports: an in-process RecordingDriver that
// logs each call, and the socket transport that SocketTransportTest points at a private folder
// through SOUNDDRV_SOCKET. Detection must report a version only when the identity block's
// signature bytes match exactly, and 0 for a missing or foreign driver. SoundDriverCall flattens
// plain words and word blocks into one list, in the order given, and returns the driver's answer.
// Once a call gets no answer the driver counts as lost for good, and later calls return 0 without
// sending anything.
TEST(DetectSoundDriver, ComparesTheSignatureBytesOnly) {
  struct Case {
    const char* what;
    void (*change)(RecordingDriver&);
    uint16_t expected;
  };
  // The cases place the version word in bytes 0 and 1 and the signature in bytes 2 through 20:
  // editing byte 2 or byte 20 fails detection, while editing bytes 21 to 23 does not.
  const Case cases[] = {
      {"intact", [](RecordingDriver&) {}, 0x0102},
      {"three bytes after the signature are not looked at",
       [](RecordingDriver& d) { d.identity[21] = d.identity[22] = d.identity[23] = 0xEE; }, 0x0102},
      {"last signature byte differs", [](RecordingDriver& d) { d.identity[20] = 'b'; }, 0},
      {"first signature byte differs", [](RecordingDriver& d) { d.identity[2] = 's'; }, 0},
      {"a signature at the wrong distance",
       [](RecordingDriver& d) {
         // Moves the 19 signature bytes from offset 2 to offset 3 and blanks byte 2, so the
         // signature is whole but one byte late; detection must not go looking for it.
         std::memmove(d.identity.data() + 3, d.identity.data() + 2, 19);
         d.identity[2] = ' ';
       },
       0},
      {"version word 0 reads as absent",
       [](RecordingDriver& d) { d.identity[0] = d.identity[1] = 0; }, 0},
      {"nothing answers", [](RecordingDriver& d) { d.absent = true; }, 0},
  };
  for (const Case& c : cases) {
    // A new driver for each case, so one case's edit never reaches the next.
    RecordingDriver driver(0x0102);
    c.change(driver);
    EXPECT_EQ(snd::DetectSoundDriver(), c.expected) << c.what;
  }
}

TEST(SoundDriverCall, PassesAnyNumberOfWordsAndBlocksInPlace) {
  RecordingDriver driver;
  const int16_t values[3] = {7, -1, 300};
  snd::SoundDriverCall(5);
  snd::SoundDriverCall(14, {-2, 6, 48, 6, 48});
  // The DriverWords block is spliced in word by word ahead of the plain words after it, giving 7,
  // -1, 300, 12, 48.
  snd::SoundDriverCall(16, {snd::DriverWords{values, 3}, 12, 48});
  ASSERT_EQ(driver.Calls().size(), 3u);
  EXPECT_TRUE(driver.Calls()[0].words.empty());
  EXPECT_THAT(driver.Calls()[1].words, ElementsAre(-2, 6, 48, 6, 48));
  EXPECT_THAT(driver.Calls()[2].words, ElementsAre(7, -1, 300, 12, 48));
  // The recorded block is the caller's own array, not a copy of it.
  EXPECT_EQ(driver.Calls()[2].block, values);
}

TEST(SoundDriverCall, TooManyWordsAreNotFlattened) {
  int16_t many[snd::kMaxWords] = {};
  uint16_t words[snd::kMaxWords];
  const snd::DriverArg fits[] = {snd::DriverWords{many, snd::kMaxWords}};
  const snd::DriverArg over[] = {snd::DriverWords{many, snd::kMaxWords}, 1};
  // kMaxWords words in one block exactly fill the buffer and the count comes back; one plain word
  // more makes FlattenDriverArgs return -1 rather than a count.
  EXPECT_EQ(snd::FlattenDriverArgs(fits, words), snd::kMaxWords);
  EXPECT_EQ(snd::FlattenDriverArgs(over, words), -1);
}

TEST(SoundDriverCall, ALostDriverGivesZeroAndIsRemembered) {
  RecordingDriver driver;
  int answered = 0;
  // Answers 5 to the first call and nothing to every later one, standing for a driver that went
  // away.
  driver.answer = [&](const RecordedCall&) -> std::optional<int16_t> {
    if (++answered > 1) return std::nullopt;
    return 5;
  };
  EXPECT_EQ(snd::SoundDriverCall(3, {1}), 5);
  EXPECT_FALSE(snd::SoundDriverLost());
  EXPECT_EQ(snd::SoundDriverCall(3, {1}), 0);
  EXPECT_TRUE(snd::SoundDriverLost());
  // Already lost, so this call returns 0 without reaching the driver, which keeps CallCount at 2.
  EXPECT_EQ(snd::SoundDriverCall(4), 0);
  EXPECT_EQ(driver.CallCount(), 2u) << "nothing is sent once the driver is lost";
}

// The real transport against a driver on a socket in a private folder.
class SocketTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX and creates the folder readable and writable by its owner only.
    char tmpl[] = "/tmp/songplay-sock-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/sounddrv.sock";
    setenv("SOUNDDRV_SOCKET", path_.c_str(), 1);
    // Resetting the transport before each test makes the calls here use the socket named by
    // SOUNDDRV_SOCKET.
    snd::InstallDriverTransport(nullptr);
  }
  void TearDown() override {
    snd::InstallDriverTransport(nullptr);
    unsetenv("SOUNDDRV_SOCKET");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::string path_;
};

TEST_F(SocketTransportTest, NoDriverListeningIsVersionZero) {
  // Nothing listens on the path, so detection reports version 0 rather than failing.
  EXPECT_EQ(snd::DetectSoundDriver(), 0);
}

TEST_F(SocketTransportTest, FramesAreLittleEndianWithTimbreWordsInline) {
  FakeSocketDriver server(path_, DriverIdentity(0x0304),
                          [](const WireFrame& f) -> int16_t { return f.function == 14 ? -2 : 1; });
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(snd::DetectSoundDriver(), 0x0304);
  int16_t timbre[28];
  // Fills the block with -3 through 24, so the first word is negative and the last is 24.
  for (int i = 0; i < 28; ++i) timbre[i] = static_cast<int16_t>(i - 3);
  EXPECT_EQ(snd::SoundDriverCall(14, {-2, 6, 48, 6, 48}), -2);
  EXPECT_EQ(snd::SoundDriverCall(16, {snd::DriverWords{timbre, 28}, 12, 48}), 1);
  EXPECT_EQ(snd::SoundDriverCall(0), 1);
  server.Stop();

  const std::vector<WireFrame> frames = server.Frames();
  // Four frames: the identify request sent by detection, then one for each SoundDriverCall.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].function, snd::kIdentify);
  EXPECT_TRUE(frames[0].words.empty());
  EXPECT_EQ(frames[1].function, 14);
  // -2 travels as the unsigned 16-bit word 0xFFFE.
  EXPECT_THAT(frames[1].words, ElementsAre(0xFFFE, 6, 48, 6, 48));
  EXPECT_EQ(frames[2].function, 16);
  // 28 block words inline plus 12 and 48 make 30; word 0 is -3, read as 0xFFFD, and word 27 is 27
  // - 3 = 24.
  ASSERT_EQ(frames[2].words.size(), 30u);
  EXPECT_EQ(frames[2].words[0], 0xFFFD);
  EXPECT_EQ(frames[2].words[27], 24);
  EXPECT_EQ(frames[2].words[28], 12);
  EXPECT_EQ(frames[2].words[29], 48);
  EXPECT_EQ(frames[3].function, 0);
  EXPECT_TRUE(frames[3].words.empty());
}

TEST_F(SocketTransportTest, AWrongSignatureOnTheSocketIsVersionZero) {
  auto identity = DriverIdentity(0x0100);
  // Byte 10 lies inside the signature, so the block no longer matches and its version is ignored.
  identity[10] = '_';
  FakeSocketDriver server(path_, identity);
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(snd::DetectSoundDriver(), 0);
}

TEST_F(SocketTransportTest, ADriverThatHangsUpIsLost) {
  FakeSocketDriver server(path_, DriverIdentity(0x0100));
  // Counting the identify request as frame 1 and the call with function 5 as frame 2, the hang-up
  // falls on the call with function 14.
  server.HangUpAtFrame(3);
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(snd::DetectSoundDriver(), 0x0100);
  EXPECT_EQ(snd::SoundDriverCall(5), 1);
  EXPECT_FALSE(snd::SoundDriverLost());
  // The hang-up leaves the call unanswered, so it returns 0 and marks the driver lost.
  EXPECT_EQ(snd::SoundDriverCall(14, {0, 1, 1, 1, 1}), 0);
  EXPECT_TRUE(snd::SoundDriverLost());
}

// A socket served by another user must not be taken for our driver: it could
// be anyone's listener placed where we look.
TEST_F(SocketTransportTest, ADriverOfAnotherUserIsNotTalkedTo) {
  // Only root can run the listener as another user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  // Opens the owner-only folder so the other user can create its socket inside it.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, while the process still has the right to; after setuid it would
    // not.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
      _exit(3);
    }
    const char byte = 1;
    // Tells the parent that the socket is bound and listening, so detection does not race the
    // bind.
    if (write(ready[1], &byte, 1) != 1) _exit(4);
    // Answers like a real driver, so that only the check can keep us away.
    const auto identity = DriverIdentity(0x0100);
    for (;;) {
      const int client = accept(fd, nullptr, nullptr);
      uint8_t frame[4];
      // Takes a four-byte request and answers with a valid identity block of version 0x0100.
      if (client >= 0 && read(client, frame, sizeof(frame)) == 4) {
        (void)!write(client, identity.data(), identity.size());
      }
    }
  }
  close(ready[1]);
  char byte = 0;
  // If the child exited early the pipe reads end-of-file and listening is false.
  const bool listening = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  // Detection runs only against a listening child; otherwise version stays nonzero, though the
  // assertion below fails first.
  const snd::DriverVersion version = listening ? snd::DetectSoundDriver() : 1;
  // The child loops for ever, so it is killed and reaped before any assertion can end the test.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(listening);
  EXPECT_EQ(version, 0);
}

}  // namespace
}  // namespace songplay::testing
