// Where the real setup binary keeps its files: the folder named by --dir, else
// by FLICKBINDER_DIR, else its own folder when that holds movie.cfg, else the
// current folder; never the folder it is installed in.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/setup_session.h"
#include "tools/catalogue_writer.h"

namespace {

namespace fs = std::filesystem;

// How long a case waits for the program to end after Esc before it fails instead of hanging.
constexpr int kTimeoutMs = 10000;

// A scratch tree: a copied-in catalogue folder, an installed copy, and the
// folders the user may name or stand in.
class CatalogueFolderE2E : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fb-folders-XXXXXX").string();
    // mkdtemp writes the chosen name into the string's own buffer, so pattern is read back as the
    // made folder; on failure the assertion stops before anything is copied.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The same six folders are walked by Holding and by the cleanup before each case; a folder
    // added here must be added there too.
    for (const char* d : {"own", "current", "named", "variable", "usr/bin", "pkg"}) {
      fs::create_directories(root_ / d);
    }
    // One binary in three places: own/setup stands outside any install, and the other two stand
    // where an installed copy would.
    fs::copy_file(FB_SETUP_BINARY, root_ / "own/setup");
    fs::copy_file(FB_SETUP_BINARY, root_ / "usr/bin/fb-setup");  // as the package installs it
    fs::copy_file(FB_SETUP_BINARY, root_ / "pkg/fb-setup");      // installed under a prefix
  }
  // Removes the whole tree, files the runs left included.
  void TearDown() override { fs::remove_all(root_); }

  fs::path Dir(const std::string& name) const { return root_ / name; }

  // Gives the folder a one-printer catalogue, which makes it a folder holding movie.cfg for the
  // search.
  void PutCatalogue(const std::string& dir) const {
    const std::vector<uint8_t> bytes =
        tools::ConfigFileBytes({tools::MakePrinter("Own Printer", 60, 1)});
    std::ofstream out(Dir(dir) / "movie.cfg", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // The folders (of the scratch tree) that hold a file of this name.
  std::vector<std::string> Holding(const std::string& file) const {
    std::vector<std::string> found;
    // The result follows this list's order, not the order found, so expected vectors must list own
    // before current or named.
    for (const char* d : {"own", "current", "named", "variable", "usr/bin", "pkg"}) {
      if (fs::exists(Dir(d) / file)) found.push_back(d);
    }
    return found;
  }

  e2e::StartOptions Options(std::vector<std::string> args, std::vector<std::string> env,
                            const std::string& cwd) const {
    e2e::StartOptions o;
    o.args = std::move(args);
    // "@name" stands for that folder of the scratch tree.
    auto resolve = [this](std::string& s) {
      // Only the first '@' is replaced, and all after it is the folder: "--dir=@named" becomes
      // "--dir=<root>/named", and "FLICKBINDER_DIR=@usr/bin" becomes
      // "FLICKBINDER_DIR=<root>/usr/bin"; text without '@' is left alone.
      const size_t at = s.find('@');
      if (at != std::string::npos) s = s.substr(0, at) + Dir(s.substr(at + 1)).string();
    };
    o.env = {"FLICKBINDER_DIR"};
    for (std::string& e : env) {
      resolve(e);
      o.env.push_back(e);
    }
    for (std::string& a : o.args) resolve(a);
    o.cwd = Dir(cwd).string();
    return o;
  }

  fs::path root_;
};

TEST_F(CatalogueFolderE2E, TheFilesLandInTheChosenFolder) {
  struct Case {
    const char* what;
    const char* program;
    bool own_catalogue;  // the program's folder holds movie.cfg
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* cwd;
    const char* expected;
    int background;  // of the set-up panel: 4 red in colour, 7 grey with /BW
  };
  const std::vector<Case> cases = {
      {"--dir wins over everything",
       "own/setup",
       true,
       {"--dir", "@named"},
       {"FLICKBINDER_DIR=@variable"},
       "current",
       "named",
       4},
      {"--dir after /BW",
       "own/setup",
       false,
       {"/BW", "--dir", "@named"},
       {},
       "current",
       "named",
       7},
      {"/BW after --dir", "own/setup", false, {"--dir=@named", "/bw"}, {}, "current", "named", 7},
      {"FLICKBINDER_DIR",
       "own/setup",
       true,
       {},
       {"FLICKBINDER_DIR=@variable"},
       "current",
       "variable",
       4},
      {"own folder holding movie.cfg", "own/setup", true, {}, {}, "current", "own", 4},
      {"else the current folder", "own/setup", false, {}, {}, "current", "current", 4},
      {"installed: the current folder", "usr/bin/fb-setup", false, {}, {}, "current", "current", 4},
      {"installed under a prefix", "pkg/fb-setup", false, {}, {}, "current", "current", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"own", "current", "named", "variable", "usr/bin", "pkg"}) {
      // Removing a file that is not there is no error here; this clears what the previous case
      // wrote.
      for (const char* f : {"movie.cfg", "fbprint.cfg"}) fs::remove(Dir(d) / f);
    }
    if (c.own_catalogue) PutCatalogue("own");

    e2e::Terminal t;
    std::string failure;
    ASSERT_TRUE(
        e2e::StartSetupProgram(t, Dir(c.program).string(), Options(c.args, c.env, c.cwd), &failure))
        << failure;
    // A cell of the set-up panel: its background shows whether /BW reached the program wherever it
    // stood among the arguments.
    EXPECT_EQ(t.CellAt(2, 5).bg, c.background) << t.ScreenText();
    t.Send(e2e::keys::kEsc);
    ASSERT_TRUE(t.WaitExit(kTimeoutMs));
    EXPECT_EQ(t.ExitCode(), 0);

    const std::vector<std::string> expected = {c.expected};
    EXPECT_EQ(Holding("fbprint.cfg"), expected);
    std::vector<std::string> catalogues = expected;
    // A catalogue put in own stays there even when the files go elsewhere: for "--dir wins" the
    // expectation becomes {"own", "named"}, in Holding's order.
    if (c.own_catalogue && std::string(c.expected) != "own")
      catalogues.insert(catalogues.begin(), "own");
    EXPECT_EQ(Holding("movie.cfg"), catalogues);
    EXPECT_TRUE(Holding("temp.fil").empty());
  }
}

// Refusals come before the terminal is taken: one line, exit 1, no file.
TEST_F(CatalogueFolderE2E, AnInstalledFolderOrAMissingOneIsRefused) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* cwd;
    const char* message;
  };
  // Written once for all cases, for the last one, which names a file where a folder is expected.
  std::ofstream(Dir("current") / "plain-file") << "x";
  const std::vector<Case> cases = {
      {"standing in the install folder",
       "usr/bin/fb-setup",
       {},
       {},
       "usr/bin",
       "where the program is installed"},
      {"--dir naming it",
       "pkg/fb-setup",
       {"--dir", "@pkg"},
       {},
       "current",
       "where the program is installed"},
      {"FLICKBINDER_DIR naming it",
       "usr/bin/fb-setup",
       {},
       {"FLICKBINDER_DIR=@usr/bin"},
       "current",
       "where the program is installed"},
      {"a missing --dir", "own/setup", {"--dir", "@nowhere"}, {}, "current", "no such folder"},
      {"a file as FLICKBINDER_DIR",
       "own/setup",
       {},
       {"FLICKBINDER_DIR=@current/plain-file"},
       "current",
       "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path program = Dir(c.program);
    const e2e::Detached r =
        e2e::RunWithoutTerminal(program.string(), Options(c.args, c.env, c.cwd));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // rfind(prefix, 0) == 0 means err starts with the program's file name: "fb-setup: " for
    // usr/bin/fb-setup, "setup: " for own/setup.
    EXPECT_EQ(r.err.rfind(program.filename().string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline is the last byte, so the message is a single line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    EXPECT_TRUE(Holding("movie.cfg").empty());
  }
}

}  // namespace
