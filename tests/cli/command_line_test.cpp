// --help, --version and usage errors of the four real programs, started as a
// desktop launcher or a CI job starts them: no terminal, no standard input.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fb_version.h"
#include "tests/e2e/terminal_harness.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  std::string name;
  std::string binary;
};

const std::vector<Program> kPrograms = {{"setup", FB_SETUP_BINARY},
                                        {"picshow", FB_PICSHOW_BINARY},
                                        {"songplay", FB_SONGPLAY_BINARY},
                                        {"sounddrv", FB_SOUNDDRV_BINARY}};

// A program named without the fb- prefix it is installed with.
const std::regex kBareName(R"((^|[^\w.-])(setup|picshow|songplay|sounddrv)(?![\w.-]))");

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A folder holding a copy of every program under its own name and, as the
// package installs them, a link named fb-NAME; it is also the current folder.
class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fb-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const Program& p : kPrograms) {
      fs::copy_file(p.binary, dir_ / p.name);
      fs::create_symlink(dir_ / p.name, dir_ / ("fb-" + p.name));
    }
    before_ = Entries(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  e2e::Detached Run(const std::string& invoked, std::vector<std::string> args) {
    e2e::StartOptions o;
    o.args = std::move(args);
    o.cwd = dir_.string();
    // Wherever a program might leave a file, it would land in this folder.
    o.env = {"FLICKBINDER_DIR", "DISPLAY", "WAYLAND_DISPLAY",
             "SOUNDDRV_SOCKET=" + (dir_ / "driver.sock").string()};
    return e2e::RunWithoutTerminal((dir_ / invoked).string(), o);
  }

  fs::path dir_;
  std::set<std::string> before_;
};

TEST_F(CommandLine, HelpAndVersionWithoutATerminalTouchNoFile) {
  for (const Program& p : kPrograms) {
    for (const std::string& invoked : {p.name, "fb-" + p.name}) {
      SCOPED_TRACE(invoked);
      const e2e::Detached help = Run(invoked, {"--help"});
      EXPECT_EQ(help.exit_code, 0);
      EXPECT_EQ(help.out.rfind("Usage: " + invoked + " ", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("--version"), std::string::npos);
      EXPECT_EQ(help.err, "");
      std::istringstream lines(help.out);
      for (std::string line; std::getline(lines, line);) {
        // Columns: UTF-8 continuation bytes take none.
        const auto columns = std::count_if(line.begin(), line.end(),
                                           [](unsigned char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(columns, 80) << "a --help line wider than a terminal: " << line;
      }
      const e2e::Detached short_help = Run(invoked, {"-h"});
      EXPECT_EQ(short_help.exit_code, 0);
      EXPECT_EQ(short_help.out, help.out);
      if (invoked.starts_with("fb-")) {
        // Installed, every program is named as installed (sounddrv.sock is a file).
        std::smatch bare;
        EXPECT_FALSE(std::regex_search(help.out, bare, kBareName)) << bare.str();
      }

      const e2e::Detached version = Run(invoked, {"--version"});
      EXPECT_EQ(version.exit_code, 0);
      EXPECT_EQ(version.out, invoked + " " FB_VERSION "\n");
      EXPECT_EQ(version.err, "");

      // Beside other arguments, the answer is the same and nothing runs.
      const e2e::Detached late = Run(invoked, {"x.rol", "--version"});
      EXPECT_EQ(late.exit_code, 0);
      EXPECT_EQ(late.out, version.out);
    }
  }
  EXPECT_EQ(Entries(dir_), before_) << "no file appears where the programs are";
}

TEST_F(CommandLine, UsageErrorsNameTheProblemAndTheHelp) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {{"setup", {"--colour"}},
                                   {"fb-setup", {"--dir"}},
                                   {"picshow", {"--fast", "a.pcx", "A"}},
                                   {"songplay", {"--loud"}},
                                   {"fb-sounddrv", {"--rate", "12"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args.front());
    const e2e::Detached r = Run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    const std::string try_line = "Try '" + c.program + " --help'.\n";
    ASSERT_GT(r.err.size(), try_line.size());
    EXPECT_EQ(r.err.rfind(c.program + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - try_line.size()), try_line);
    EXPECT_EQ(r.err.find('\n'), r.err.size() - try_line.size() - 1) << "one line, then the hint";
  }
  EXPECT_EQ(Entries(dir_), before_);
}

// What a program says while it runs names it as it was started, and names
// the commands to try the same way.
TEST_F(CommandLine, RuntimeMessagesNameTheProgramAsStarted) {
  const std::vector<std::vector<std::string>> runs = {
      {"setup", "--list"},  // no movie.cfg here
      {"songplay", "--wav", "out.wav", "none.rol"},
      {"songplay", "none.rol"},  // no driver
      {"sounddrv", "--stop"},    // no driver
  };
  for (const std::string prefix : {"", "fb-"}) {
    for (const std::vector<std::string>& run : runs) {
      const std::string invoked = prefix + run.front();
      SCOPED_TRACE(invoked + " " + run[1]);
      const e2e::Detached r = Run(invoked, {run.begin() + 1, run.end()});
      ASSERT_NE(r.err, "");
      std::istringstream lines(r.err);
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) EXPECT_EQ(line.rfind(invoked + ": ", 0), 0u) << r.err;
      }
      std::smatch bare;
      if (!prefix.empty()) {
        EXPECT_FALSE(std::regex_search(r.err, bare, kBareName)) << r.err;
      }
    }
  }
  const e2e::Detached setup = Run("fb-setup", {"--list"});
  EXPECT_NE(setup.err.find("(run fb-setup once to create it)"), std::string::npos) << setup.err;
}

TEST_F(CommandLine, PicshowUsageLineAndNoScreenWithoutATerminal) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.pcx"}, {"a.pcx", "A", "more"}}) {
    SCOPED_TRACE(args.size());
    const e2e::Detached r = Run("picshow", args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Enter MOVIE to begin Flickbinder\n");
    EXPECT_EQ(r.err, "");
  }
  // With no display server either, there is nowhere to show the picture.
  const e2e::Detached r = Run("fb-picshow", {"a.pcx", "A"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("fb-picshow: no terminal", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
}

}  // namespace
