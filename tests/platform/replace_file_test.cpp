/*
 * Checks ReplacementFile, which writes new contents to a temporary file beside the target and puts
 * it in the target's place only on Commit. Begin picks the temporary name from target plus suffix,
 * Write or Stream fill it, and Commit renames it over the target; Discard, or destruction without
 * a commit, removes it, while Keep leaves it on disk. Each test runs in its own empty folder built
 * from the process id and test name.
 */
#include "platform/host/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace platform {
namespace {

namespace fs = std::filesystem;

class ReplacementFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("replace_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  void MakeFile(const std::string& name, const std::string& content) const {
    std::ofstream(P(name), std::ios::binary) << content;
  }
  std::string Text(const std::string& name) const {
    std::ifstream in(P(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    // Collects bare file names, so comparisons ignore the folder part.
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
  }
  fs::path dir;
};

TEST_F(ReplacementFileTest, TheTargetChangesOnlyWhenCommitted) {
  MakeFile("out.txt", "old");
  std::string error;
  {
    ReplacementFile out;
    ASSERT_TRUE(out.Begin(P("out.txt"), ".part", &error)) << error;
    EXPECT_EQ(out.TemporaryPath(), P("out.txt.part"));
    ASSERT_TRUE(out.Write("new", &error)) << error;
    EXPECT_EQ(Text("out.txt"), "old");
    EXPECT_EQ(Names(), (std::set<std::string>{"out.txt", "out.txt.part"}));
  }
  EXPECT_EQ(Text("out.txt"), "old") << "dropped unless committed";
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});

  ReplacementFile out;
  ASSERT_TRUE(out.Begin(P("out.txt"), ".part", &error)) << error;
  // Stream exposes a stdio stream onto the temporary file; text written through it is what Commit
  // puts in place.
  std::fputs("through ", out.Stream());
  std::fputs("a stream", out.Stream());
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_EQ(Text("out.txt"), "through a stream");
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

// Whatever already has the temporary name is left alone: a link is never
// written through, a file left by another run is never taken over.
TEST_F(ReplacementFileTest, NothingAtTheTemporaryNameIsWrittenThrough) {
  MakeFile("victim", "precious");
  MakeFile("stale.txt.part", "another run's");
  ASSERT_EQ(symlink(P("victim").c_str(), P("link.txt.part").c_str()), 0);
  ASSERT_EQ(symlink(P("nowhere").c_str(), P("dangling.txt.part").c_str()), 0);
  for (const std::string target : {"link.txt", "stale.txt", "dangling.txt"}) {
    SCOPED_TRACE(target);
    std::string error;
    ReplacementFile out;
    ASSERT_TRUE(out.Begin(P(target), ".part", &error)) << error;
    // When the usual temporary name is taken, another is chosen that still starts with the target
    // name plus a dot and ends with the suffix.
    EXPECT_NE(out.TemporaryPath(), P(target + ".part"));
    EXPECT_TRUE(out.TemporaryPath().starts_with(P(target) + ".")) << out.TemporaryPath();
    EXPECT_TRUE(out.TemporaryPath().ends_with(".part")) << out.TemporaryPath();
    ASSERT_TRUE(out.Write(target, &error)) << error;
    ASSERT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(Text(target), target);
    // The committed target is a regular file, not a link.
    EXPECT_FALSE(fs::is_symlink(P(target)));
  }
  EXPECT_EQ(Text("victim"), "precious");
  EXPECT_EQ(Text("stale.txt.part"), "another run's");
  // The dangling link was not followed, so nothing was made where it pointed.
  EXPECT_FALSE(fs::exists(P("nowhere")));
  EXPECT_EQ(Names(),
            (std::set<std::string>{"victim", "stale.txt.part", "link.txt.part", "dangling.txt.part",
                                   "link.txt", "stale.txt", "dangling.txt"}));
}

TEST_F(ReplacementFileTest, FailuresNameTheFileAndLeaveTheTargetAsItWas) {
  std::string error;
  ReplacementFile out;
  EXPECT_FALSE(out.Begin(P("missing/out.txt"), ".part", &error));
  // The error names the temporary path that could not be made.
  EXPECT_EQ(error, "cannot create " + P("missing/out.txt.part") + ": No such file or directory");
  // Only a file may be replaced: not a folder, not a device.
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(out.Begin(P("folder"), ".part", &error));
  EXPECT_EQ(error, P("folder") + " is a directory: give the name of a file to write");
  EXPECT_FALSE(out.Begin("/dev/null", ".part", &error));
  EXPECT_EQ(error, "/dev/null is not a regular file: give the name of a file to write");
  // Failed Begins leave nothing behind, and the same object is reused for the next Begin.
  EXPECT_EQ(Names(), std::set<std::string>{"folder"});

  // A folder that takes the name meanwhile stops the rename.
  ASSERT_TRUE(out.Begin(P("late"), ".part", &error)) << error;
  ASSERT_TRUE(out.Write("bytes", &error));
  // A folder made at the target name after Begin makes the rename in Commit fail.
  fs::create_directory(dir / "late");
  EXPECT_FALSE(out.Commit(&error));
  EXPECT_TRUE(error.starts_with("cannot replace " + P("late") + ": ")) << error;
  EXPECT_EQ(Text("late.part"), "bytes") << "kept until it is dropped";
  out.Discard();
  // Discard removed the temporary file; the folder at the target name stays.
  EXPECT_EQ(Names(), (std::set<std::string>{"folder", "late"}));

  // Kept on request: what was written stays under the temporary name.
  fs::remove(dir / "late");
  ASSERT_TRUE(out.Begin(P("late"), ".part", &error)) << error;
  ASSERT_TRUE(out.Write("kept", &error));
  fs::create_directory(dir / "late");
  EXPECT_FALSE(out.Commit(&error));
  out.Keep();
  // Assigning a fresh object ends the old one; after Keep, its temporary file survives this.
  out = ReplacementFile();
  EXPECT_EQ(Text("late.part"), "kept");
}

TEST_F(ReplacementFileTest, TheNewFileGetsTheUsualPermissions) {
  const mode_t old_mask = umask(022);
  std::string error;
  ReplacementFile out;
  ASSERT_TRUE(out.Begin(P("out.txt"), ".part", &error)) << error;
  // Committing with nothing written still makes an empty target file.
  ASSERT_TRUE(out.Commit(&error)) << error;
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(P("out.txt").c_str(), &st), 0);
  // With umask 022 the usual 0666 becomes 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace platform
