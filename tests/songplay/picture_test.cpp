// songplay --picture SIZE SONG OUT.png, as a user and a file manager's
// thumbnailer run it: the PNG read back and looked at by colour and place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/display/png_file.h"
#include "songplay/piano_roll.h"
#include "tests/e2e/loaded_libraries.h"
#include "tests/songplay/program_run.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
using platform::display::Frame;
using platform::display::Rgb;

constexpr int kVoices = 11;

// Where a colour lies in a picture: its bounding box.
struct Box {
  int left, top, right, bottom;  // inclusive
};

std::optional<Box> Find(const Frame& f, Rgb colour) {
  std::optional<Box> box;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
      if (Rgb{p[0], p[1], p[2]} != colour) continue;
      if (!box) box = Box{x, y, x, y};
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x);
      box->top = std::min(box->top, y);
      box->bottom = std::max(box->bottom, y);
    }
  }
  return box;
}

class SongPicture : public ::testing::Test {
 protected:
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), SONGPLAY_BINARY);
    return RunProgram(args, dir_.path());
  }

  // Draws `song` at `side`; the picture, or an empty frame after a failure.
  Frame Picture(const RolSong& song, int side) {
    WriteBytes(dir_ / "song.rol", WriteRol(song));
    const ProgramResult r = Run({"--picture", std::to_string(side), "song.rol", "roll.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Frame f;
    EXPECT_TRUE(platform::display::ReadPng(dir_ / "roll.png", f));
    return f;
  }

  TempFolder dir_;
};

// Time left to right, pitch bottom to top, each voice in its own colour: a
// low voice in the first half and a high one in the second land in opposite
// corners. No bank is needed (the folder holds none).
TEST_F(SongPicture, VoicesLieWhereAndWhenTheyPlay) {
  RolSong song;
  song.voices[0].notes = {{48, 8}, {0, 8}};
  song.voices[3].notes = {{0, 8}, {72, 8}};
  const Frame f = Picture(song, 256);
  ASSERT_EQ(f.width, 256);
  ASSERT_EQ(f.height, 192);
  const std::optional<Box> low = Find(f, VoiceColour(0));
  const std::optional<Box> high = Find(f, VoiceColour(3));
  ASSERT_TRUE(low && high);
  EXPECT_NE(VoiceColour(0), VoiceColour(3));
  EXPECT_EQ(low->left, 0);
  EXPECT_LT(low->right, 128);
  EXPECT_GE(high->left, 128);
  EXPECT_GT(high->right, 250);
  EXPECT_GT(low->top, high->bottom) << "the low note is drawn below the high one";
  EXPECT_GT(low->top, 96);
  EXPECT_LT(high->bottom, 96);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"roll.png", "song.rol"}));
}

// A repeated note stays two notes: a gap between them.
TEST_F(SongPicture, RepeatedNotesStayApart) {
  RolSong song;
  song.voices[0].notes = {{60, 4}, {60, 4}};
  const Frame f = Picture(song, 256);
  const std::optional<Box> box = Find(f, VoiceColour(0));
  ASSERT_TRUE(box);
  const int y = (box->top + box->bottom) / 2;
  int runs = 0;
  bool inside = false;
  for (int x = 0; x < f.width; ++x) {
    const uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
    const bool lit = Rgb{p[0], p[1], p[2]} == VoiceColour(0);
    runs += lit && !inside;
    inside = lit;
  }
  EXPECT_EQ(runs, 2);
}

// Every voice the player plays is drawn; voices 9 and 10 of a nine-voice
// song, which it drops, are not.
TEST_F(SongPicture, DrawsTheVoicesThePlayerPlays) {
  for (const uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "eleven voices" : "nine voices");
    RolSong song;
    song.voice_mode = mode;
    for (int v = 0; v < kVoices; ++v) {
      song.voices[v].notes = {{0, static_cast<int16_t>(v)}, {static_cast<int16_t>(40 + 3 * v), 4}};
    }
    const Frame f = Picture(song, 320);
    for (int v = 0; v < kVoices; ++v) {
      EXPECT_EQ(Find(f, VoiceColour(v)).has_value(), mode == 0 || v < 9) << "voice " << v;
    }
  }
}

// The 4:3 shape of the pictures' thumbnails, SIZE the larger side; a song
// without notes is an empty roll, not an error.
TEST_F(SongPicture, SizeIsFourByThree) {
  struct Case {
    int side, width, height;
    bool notes;
  };
  const Case cases[] = {
      {256, 256, 192, true}, {100, 100, 75, true}, {1, 1, 1, true}, {128, 128, 96, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    RolSong song;
    if (c.notes) song.voices[2].notes = {{65, 12}};
    const Frame f = Picture(song, c.side);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    if (!c.notes) EXPECT_FALSE(Find(f, VoiceColour(2)));
  }
}

TEST_F(SongPicture, FailuresAreOneLineAndLeaveNoFile) {
  RolSong song;
  song.voices[0].notes = {{60, 4}};
  const std::vector<uint8_t> bytes = WriteRol(song);
  WriteBytes(dir_ / "song.rol", bytes);
  WriteBytes(dir_ / "cut.rol", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 150));
  ASSERT_EQ(link((dir_ / "song.rol").c_str(), (dir_ / "linked.png").c_str()), 0);
  const std::vector<Refusal> cases = {
      {{"--picture", "256", "missing.rol", "out.png"}, 1, "the song missing.rol: not found"},
      {{"--picture", "256", "cut.rol", "out.png"}, 1, "cut.rol is not a ROL song"},
      {{"--picture", "256", "song.rol", "song.rol"}, 1, "song.rol"},
      {{"--picture", "256", "song.rol", "linked.png"}, 1, "linked.png"},
      {{"--picture", "256", "song.rol", "nowhere/out.png"}, 1, "cannot write nowhere/out.png"},
      {{"--picture", "256", "song.rol", "."}, 1, "cannot write ."},
      {{"--picture", "0", "song.rol", "out.png"}, 2, "1 to 4096, not '0'"},
      {{"--picture", "4097", "song.rol", "out.png"}, 2, "1 to 4096"},
      {{"--picture", "9x", "song.rol", "out.png"}, 2, "1 to 4096"},
      {{"--picture", "256", "song.rol"}, 2, "a size, a song and the PNG file"},
      {{"--picture", "256", "song.rol", "out.png", "more.png"}, 2, "a size, a song and the PNG"},
      {{"--picture", "256", "--wav", "x.wav", "song.rol", "out.png"}, 2, "--picture draws"},
      {{"--picture", "256", "--bank", "b.bnk", "song.rol", "out.png"}, 2, "--picture draws"},
  };
  ExpectRefusals(cases, dir_, [&](std::vector<std::string> args) { return Run(args); });
  EXPECT_EQ(ReadBytes(dir_ / "song.rol"), std::string(bytes.begin(), bytes.end()));
}

// As GNOME's file manager runs the installed thumbnailer entry: only /usr, no
// home, network, display or terminal, the output folder at /tmp.
class SongThumbnailer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunProgram({kRunner, "--check"}, dir_.path()).status != 0) {
      GTEST_SKIP() << "bubblewrap cannot start a sandbox on this machine";
    }
    RolSong song;
    song.voices[0].notes = {{60, 4}, {64, 4}, {67, 8}};
    song.voices[1].notes = {{36, 16}};
    WriteBytes(dir_ / "Song.ROL", WriteRol(song));
    ASSERT_EQ(mkdir((dir_ / "out").c_str(), 0700), 0);
  }

  ProgramResult RunSandboxed(const std::string& song, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {kRunner, "--program", SONGPLAY_BINARY};
    for (const std::string& e : env) argv.insert(argv.end(), {"--env", e});
    argv.insert(argv.end(), {FB_SOURCE_DIR "/packaging/fb-songplay.thumbnailer", "256", dir_ / song,
                             dir_ / "out/thumb.png"});
    return RunProgram(argv, dir_.path());
  }

  static constexpr const char* kRunner = FB_SOURCE_DIR "/scripts/run-thumbnailer";
  TempFolder dir_;
};

TEST_F(SongThumbnailer, WritesTheRollAndNothingElse) {
  const ProgramResult r = RunSandboxed("Song.ROL");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Frame f;
  ASSERT_TRUE(platform::display::ReadPng(dir_ / "out/thumb.png", f));
  EXPECT_EQ(f.width, 256);
  EXPECT_EQ(f.height, 192);
  EXPECT_TRUE(Find(f, VoiceColour(0)) && Find(f, VoiceColour(1)));
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "out")) {
    written.insert(entry.path().filename());
  }
  EXPECT_EQ(written, std::set<std::string>{"thumb.png"});
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"Song.ROL", "out"}));
}

TEST_F(SongThumbnailer, DamagedSongIsOneLineAndNoFile) {
  const std::string bytes = ReadBytes(dir_ / "Song.ROL");
  WriteBytes(dir_ / "cut.rol", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 150));
  const ProgramResult r = RunSandboxed("cut.rol");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is not a ROL song, or it is damaged"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(access((dir_ / "out/thumb.png").c_str(), F_OK), -1);
}

// No audio, window or sound file library is loaded: only the C and C++
// runtime and the PNG library with its zlib.
TEST_F(SongThumbnailer, LoadsOnlyThePngLibrary) {
  const ProgramResult r = RunSandboxed("Song.ROL", {"LD_DEBUG=libs"});
  EXPECT_EQ(r.status, 0) << r.err;
  e2e::ExpectOnlyRuntimeAndPng(r.err);
}

}  // namespace
}  // namespace songplay::testing
