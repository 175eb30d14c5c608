// picshow --png: the same PNG as the capture of an interactive show, and every
// reason a picture cannot be shown as one line with exit 1, with no terminal
// (standard input /dev/null, a new session) and nothing waiting for a key.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/display/png_file.h"
#include "tests/e2e/outdated_library.h"
#include "tests/e2e/terminal_harness.h"
#include "tests/picshow/without_terminal.h"
#include "tests/picture/fixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlowMs = 20000;

using picshow_test::Result;
using picshow_test::RunWithoutTerminal;

class PicshowPng : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = picture_test::MakeTempDir("picshow-png");
    picture_ = picture_test::NetpbmPcx(
        dir_, "scene", picture_test::PatternImage(320, 200, picture_test::DistinctColours(16)), "");
    ASSERT_FALSE(picture_.empty());
  }
  fs::path dir_;
  fs::path picture_;
};

TEST_F(PicshowPng, SameFileAsTheCaptureOfAShow) {
  for (const char* letter : {"A", "I", "N"}) {
    SCOPED_TRACE(letter);
    const fs::path capture = dir_ / "capture.png";
    e2e::Terminal t;
    e2e::StartOptions o;
    o.args = {picture_.string(), letter};
    o.env = {"DISPLAY", "WAYLAND_DISPLAY", "FB_PICTURE_OUTPUT=none",
             "FB_PICTURE_CAPTURE=" + capture.string()};
    o.cwd = dir_.string();
    ASSERT_TRUE(t.Start(FB_PICSHOW_BINARY, o));
    // Nothing shows on the terminal (none output), and a key typed before
    // picshow waits is flushed away: typed again until it ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      t.Send("x");
      ended = t.WaitExit(250);
    }
    ASSERT_TRUE(ended);

    const fs::path out = dir_ / "out.png";
    const Result r = RunWithoutTerminal({"--png", out.string(), picture_.string(), letter}, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto bytes = picture_test::ReadBytes(out);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, picture_test::ReadBytes(capture));
    EXPECT_FALSE(fs::exists(dir_ / "out.png.part"));
    fs::remove(out);
    fs::remove(capture);
  }
}

TEST_F(PicshowPng, EveryFailureIsOneLineWithItsReason) {
  const auto good = picture_test::ReadBytes(picture_);
  std::vector<uint8_t> cut(good.begin(), good.begin() + 400);
  picture_test::WriteBytes(dir_ / "cut.pcx", cut);
  picture_test::WriteBytes(dir_ / "head.pcx",
                           std::vector<uint8_t>(good.begin(), good.begin() + 100));
  std::vector<uint8_t> not_pcx(good);
  not_pcx[0] = 'P';
  picture_test::WriteBytes(dir_ / "text.pcx", not_pcx);
  std::vector<uint8_t> sizes(good);
  sizes[66] = 1;  // bytes per line too few for the width
  sizes[67] = 0;
  picture_test::WriteBytes(dir_ / "sizes.pcx", sizes);
  const fs::path huge = picture_test::NetpbmPcx(
      dir_, "huge", picture_test::PatternImage(1024, 768, picture_test::DistinctColours(4)), "");
  ASSERT_FALSE(huge.empty());
  fs::create_directory(dir_ / "folder.pcx");

  struct Case {
    std::string picture;
    std::string letter;
    std::string says;
  };
  const Case cases[] = {
      {"missing.pcx", "A", "missing.pcx: not found"},
      {"missing.pcx", "I", "missing.pcx: not found"},
      {"folder.pcx", "A", "folder.pcx: is a directory"},
      {"folder.pcx", "I", "folder.pcx: is a directory"},
      {"text.pcx", "A", "text.pcx: not a PCX file"},
      {"cut.pcx", "I", "cut.pcx: damaged: the picture data ends early"},
      {"head.pcx", "A", "head.pcx: cut short: the file ends inside its header"},
      {"sizes.pcx", "A", "sizes.pcx: damaged: the sizes in its header contradict"},
      {huge.filename().string(), "A", "huge.pcx: too large for every display type"},
      {picture_.filename().string(), "F", "EGA 640x350x2 has two fixed colours and no palette"},
      {picture_.filename().string(), "a", "the letter 'a' names no display type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Result r = RunWithoutTerminal({"--png", "out.png", c.picture, c.letter}, dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("picshow: ")) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.png") || fs::exists(dir_ / "out.png.part"));
  }
}

// The PNG never takes the place of the picture it is made of, whatever name
// reaches the picture: refused before anything is written.
TEST_F(PicshowPng, ThePictureIsNeverWrittenOver) {
  const auto picture = picture_test::ReadBytes(picture_);
  fs::create_hard_link(picture_, dir_ / "hard.png");
  fs::create_symlink("scene.pcx", dir_ / "link.png");
  struct Case {
    std::string out, picture;
  };
  const Case cases[] = {
      {"scene.pcx", "scene.pcx"},
      {"./scene.pcx", "SCENE.PCX"},
      {"hard.png", "scene.pcx"},
      {"link.png", "scene.pcx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = RunWithoutTerminal({"--png", c.out, c.picture, "A"}, dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("picshow: the output " + c.out + " is the input ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(picture_test::ReadBytes(picture_), picture);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
  }
}

// A link (or anything else) where the temporary file would go is never
// written through: the PNG gets a temporary file of its own.
TEST_F(PicshowPng, ALinkAtThePartNameIsNotWrittenThrough) {
  const std::vector<uint8_t> notes = {'k', 'e', 'e', 'p'};
  picture_test::WriteBytes(dir_ / "notes.txt", notes);
  fs::create_symlink("notes.txt", dir_ / "out.png.part");
  const Result r = RunWithoutTerminal({"--png", "out.png", picture_.string(), "N"}, dir_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(picture_test::ReadBytes(dir_ / "notes.txt"), notes);
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.png.part"));
  EXPECT_GT(fs::file_size(dir_ / "out.png"), 8u);
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path() == dir_ / "out.png.part") continue;
    EXPECT_FALSE(e.path().filename().string().starts_with("out.png."))
        << e.path() << ": no temporary file is left";
  }
  fs::remove(dir_ / "out.png.part");
}

// The PNG library is opened only to write the file: where it cannot be used
// (a damaged copy, or an older one lacking a function, found first on the
// library path) picshow still starts, shows the picture in memory and says in
// one line which library is missing or what it lacks.
TEST_F(PicshowPng, UnusablePngLibraryIsOneLineNamingIt) {
  const fs::path damaged = dir_ / "damaged";
  fs::create_directory(damaged);
  picture_test::WriteBytes(damaged / "libpng16.so.16", {});
  const fs::path older = dir_ / "older";
  fs::create_directory(older);
  std::string error;
  ASSERT_TRUE(e2e::WriteLibraryLacking("libpng16.so.16", "png_init_io", older, &error)) << error;
  const std::pair<fs::path, std::string> cases[] = {{damaged, "libpng16.so.16"},
                                                    {older, "libpng16.so.16 lacks png_init_io"}};
  for (const auto& [libraries, says] : cases) {
    SCOPED_TRACE(libraries.filename());
    const Result r = RunWithoutTerminal({"--png", "out.png", picture_.string(), "N"}, dir_,
                                        {"LD_LIBRARY_PATH=" + libraries.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind("picshow: cannot write out.png: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "out.png") || fs::exists(dir_ / "out.png.part"));
  }
}

TEST_F(PicshowPng, UsageErrors) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--png"},
                                               {"--png", "out.png", "scene.pcx"},
                                               {"--png", "out.png", "scene.pcx", "A", "B"}}) {
    const Result r = RunWithoutTerminal(args, dir_);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Try 'picshow --help'."), std::string::npos) << r.err;
  }
}

}  // namespace
