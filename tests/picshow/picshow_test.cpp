// picshow on the simulated machine: the arguments, the letter table, the
// fixed order of the kit's operations and the one failure message.

#include "picshow/picshow.h"

#include <gtest/gtest.h>

#include "picture/kit.h"
#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "tests/picture/fixtures.h"

namespace picshow {
namespace {

namespace fs = std::filesystem;
namespace kit = picture;

// Remembers which display types the screen was switched to.
class RecordingOutput final : public platform::display::GraphicsOutput {
 public:
  // The log is borrowed from the fixture, which installs this output in SetUp and removes it in
  // TearDown, so the pointer is only used while log_ exists.
  explicit RecordingOutput(std::vector<std::string>* log) : log_(log) {}
  void Open(const platform::display::GraphicsScreen& screen) override {
    // Each screen switch logs "open" with the type's number, which the tests compare with the
    // letter's type, e.g. 'I' gives "open 7".
    log_->push_back("open " + std::to_string(screen.number));
  }
  void Show(const platform::display::Frame&) override { shows_++; }
  void Close() override { log_->push_back("close"); }

 private:
  std::vector<std::string>* log_;
  int shows_ = 0;
};

// Answers the first real wait for a key, after noting what the screen showed.
class KeyWhenWaited final : public platform::InputSource {
 public:
  // A wait_ms of zero or less is only a poll, so typed-ahead handling never triggers this. Only
  // the first real wait records the screen and pushes the key 'x', because picshow clears the
  // screen and returns to text mode once the key arrives.
  void Pump(int wait_ms) override {
    if (wait_ms <= 0 || fired) return;
    fired = true;
    auto& video = platform::video();
    mode = video.mode;
    // Row 0 is read here, through the 0-based video accessors; the first 40 columns are enough to
    // hold kError.
    for (int col = 0; col < 40; ++col) row1 += char(video.Char(col, 0));
    attr = video.Attr(0, 0);
    frame = kit::CurrentFrame();
    platform::keyboard().Push({'x', 0x2D});
  }

  bool fired = false;
  uint8_t mode = 0;
  std::string row1;
  uint8_t attr = 0;
  platform::display::Frame frame;
};

// Each test runs picshow on a fresh simulated machine, with the recording output and the key
// source attached before any Run.
class PicshowTest : public testing::Test {
 protected:
  void SetUp() override {
    sim_ = &platform::sim::SimMachine::Install();
    platform::keyboard().AddSource(&key_);
    kit::SetGraphicsOutput(std::make_unique<RecordingOutput>(&log_));
    dir_ = picture_test::MakeTempDir("picshow");
    // 320 x 200 and 16 colours: every display type holds it.
    const auto image = picture_test::PatternImage(320, 200, picture_test::DistinctColours(16));
    picture_ = picture_test::NetpbmPcx(dir_, "movie", image, "").string();
    ASSERT_FALSE(picture_.empty());
  }
  // The output and the key source point into this fixture, so both are detached before it is
  // destroyed.
  void TearDown() override {
    kit::SetGraphicsOutput(nullptr);
    platform::keyboard().RemoveSource(&key_);
  }

  int Run(std::vector<std::string> args) { return RunPicshow(args); }

  // RowBytes counts rows from 1, so this checks all 25 text rows as 80 spaces each.
  bool ScreenBlank() {
    for (int row = 1; row <= 25; ++row) {
      if (sim_->RowBytes(row) != std::string(80, ' ')) return false;
    }
    return true;
  }

  platform::sim::SimMachine* sim_ = nullptr;
  KeyWhenWaited key_;
  std::vector<std::string> log_;
  fs::path dir_;
  std::string picture_;
};

const std::string kError = "Error displaying picture";

TEST_F(PicshowTest, WrongNumberOfArgumentsGivesTheUsageLineOnly) {
  for (const auto& args : {std::vector<std::string>{}, {picture_}, {picture_, "B", "C"}}) {
    // A fresh install drops the attached input sources, so the key source is added again for each
    // case.
    platform::sim::SimMachine::Install();
    platform::keyboard().AddSource(&key_);
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(sim_->RowBytes(1, 1, 32), "Enter MOVIE to begin Flickbinder");
    EXPECT_EQ(platform::video().cursor_row, 1) << "a line break follows";
    EXPECT_TRUE(sim_->KeepScreenRequested());
    EXPECT_FALSE(key_.fired) << "no key wait";
    EXPECT_TRUE(log_.empty()) << "no graphics";
  }
}

// Each letter gives type = letter - 'B', so 'B' is 0 and 'W' is 21. key_ is reset each time so
// that every run records its own wait.
TEST_F(PicshowTest, LetterTable) {
  // Letters B to W name types 0 to 21; F, H, K and Q have no palette.
  for (char letter = 'B'; letter <= 'W'; ++letter) {
    SCOPED_TRACE(std::string(1, letter));
    const int type = letter - 'B';
    const bool fails = letter == 'F' || letter == 'H' || letter == 'K' || letter == 'Q';
    log_.clear();
    key_ = {};
    EXPECT_EQ(Run({picture_, std::string(1, letter)}), 0);
    EXPECT_EQ(log_.front(), "open " + std::to_string(type));
    EXPECT_EQ(picshowState.DisplayNumber, type);
    ASSERT_TRUE(key_.fired);
    // For the palette-less types the screen is opened and then falls back to colour text, with the
    // error in attribute 0x07 while the key is awaited.
    if (fails) {
      EXPECT_EQ(key_.mode, platform::kModeColourText);
      EXPECT_EQ(key_.row1.substr(0, kError.size()), kError);
      EXPECT_EQ(key_.attr, 0x07);
    } else {
      EXPECT_EQ(key_.mode, kit::FindDisplayType(type)->bios_mode);
      EXPECT_EQ(key_.frame.width, kit::FindDisplayType(type)->width);
    }
    // Back in text mode, cleared, whatever happened.
    EXPECT_EQ(platform::video().mode, platform::kModeColourText);
    EXPECT_EQ(log_.back(), "close");
    EXPECT_TRUE(ScreenBlank());
  }
}

// The 320 x 200, 16-colour picture makes picshow pick type 2, whose BIOS mode is 0x0D.
TEST_F(PicshowTest, LetterALetsThePictureChoose) {
  EXPECT_EQ(Run({picture_, "A"}), 0);
  EXPECT_EQ(log_.front(), "open 2");  // EGA 320x200x16
  EXPECT_EQ(key_.mode, 0x0D);
}

// Each of these is refused before any screen switch, so the recording output logs nothing, yet
// picshow still shows the error and waits for a key.
TEST_F(PicshowTest, FailuresWithoutAModeSwitch) {
  const auto big = picture_test::NetpbmPcx(
      dir_, "big", picture_test::PatternImage(1000, 700, picture_test::DistinctColours(2)), "");
  struct Case {
    std::string path, letter;
  };
  const Case cases[] = {
      {big.string(), "A"},                     // no display type holds it
      {(dir_ / "missing.pcx").string(), "A"},  // no file to choose from
      {picture_, "b"},                         // lower case
      {picture_, "X"},                         // after W
      {picture_, "@"},                         // before A
      {picture_, "1"},
      {picture_, ""},
      {picture_, "\xC4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.letter);
    log_.clear();
    key_ = {};
    EXPECT_EQ(Run({c.path, c.letter}), 0);
    EXPECT_TRUE(log_.empty()) << "the screen never left text mode";
    ASSERT_TRUE(key_.fired);
    EXPECT_EQ(key_.row1.substr(0, kError.size()), kError);
    EXPECT_TRUE(ScreenBlank());
  }
}

// With an explicit letter the screen is switched first, here to 'I' - 'B' = 7, and only then is
// the missing file found.
TEST_F(PicshowTest, MissingFileWithALetterSwitchesToGraphicsFirst) {
  EXPECT_EQ(Run({(dir_ / "missing.pcx").string(), "I"}), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"open 7", "close"}));
  EXPECT_EQ(key_.row1.substr(0, kError.size()), kError);
}

// 'J' gives type 8. The stored argument keeps five characters, "Jxyzz", and only the first one
// chooses the type.
TEST_F(PicshowTest, OnlyTheModeArgumentsFirstCharacterCounts) {
  EXPECT_EQ(Run({picture_, "Jxyzzy-long"}), 0);
  EXPECT_EQ(picshowState.DisplayNumber, 8);
  EXPECT_EQ(picshowState.ModeArgument.View(), "Jxyzz");
  EXPECT_EQ(log_.front(), "open 8");
}

TEST_F(PicshowTest, KeysTypedAheadAreDiscarded) {
  // Typed before the wait: discarded, so picshow goes on waiting.
  platform::keyboard().RemoveSource(&key_);
  sim_->TypeText("abc");
  sim_->PressExtended(0x3B);
  // The typed keys are all dropped at the wait, so the script runs out while picshow still waits
  // and the simulator throws.
  EXPECT_THROW(Run({picture_, "I"}), platform::sim::ScriptExhausted);
  EXPECT_EQ(sim_->KeysPending(), 0u);

  // One more key after them ends it.
  platform::sim::SimMachine::Install();
  sim_->TypeText("abc");
  // The pause puts 'z' after the discarded keys, so it alone ends the wait and the script is used
  // up.
  sim_->Pause(1000);
  sim_->TypeText("z");
  EXPECT_EQ(Run({picture_, "I"}), 0);
  EXPECT_TRUE(sim_->ScriptEmpty());
}

TEST_F(PicshowTest, LongPathIsUsedWhole) {
  const fs::path deep = dir_ / std::string(50, 'd') / "a picture with a long name.pcx";
  fs::create_directories(deep.parent_path());
  fs::copy_file(picture_, deep);
  ASSERT_GT(deep.string().size(), 40u);
  EXPECT_EQ(Run({deep.string(), "A"}), 0);
  EXPECT_EQ(log_.front(), "open 2");
  EXPECT_NE(key_.mode, platform::kModeColourText);
}

// The starting mode is saved, so picshow returns to monochrome text rather than colour text.
TEST_F(PicshowTest, StartsFromAndReturnsToMonochromeText) {
  sim_->SetVideoMode(platform::kModeMonoText);
  EXPECT_EQ(Run({picture_, "I"}), 0);
  EXPECT_EQ(picshowState.SavedMode, platform::kModeMonoText);
  EXPECT_EQ(platform::video().mode, platform::kModeMonoText);
}

}  // namespace
}  // namespace picshow
