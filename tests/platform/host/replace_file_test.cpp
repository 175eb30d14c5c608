#include "platform/host/replace_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace {
bool g_fail_folder_sync = false;
}  // namespace

// The disk's answer to a folder's sync, made to fail on request: the fault
// cannot be had from a real file system on demand.
extern "C" int fsync(int fd) {
  struct stat st {};
  if (g_fail_folder_sync && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace platform::host {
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
    EXPECT_NE(out.TemporaryPath(), P(target + ".part"));
    EXPECT_TRUE(out.TemporaryPath().starts_with(P(target) + ".")) << out.TemporaryPath();
    EXPECT_TRUE(out.TemporaryPath().ends_with(".part")) << out.TemporaryPath();
    ASSERT_TRUE(out.Write(target, &error)) << error;
    ASSERT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(Text(target), target);
    EXPECT_FALSE(fs::is_symlink(P(target)));
  }
  EXPECT_EQ(Text("victim"), "precious");
  EXPECT_EQ(Text("stale.txt.part"), "another run's");
  EXPECT_FALSE(fs::exists(P("nowhere")));
  EXPECT_EQ(Names(),
            (std::set<std::string>{"victim", "stale.txt.part", "link.txt.part", "dangling.txt.part",
                                   "link.txt", "stale.txt", "dangling.txt"}));
}

TEST_F(ReplacementFileTest, FailuresNameTheFileAndLeaveTheTargetAsItWas) {
  std::string error;
  ReplacementFile out;
  EXPECT_FALSE(out.Begin(P("missing/out.txt"), ".part", &error));
  EXPECT_EQ(error, "cannot create " + P("missing/out.txt.part") + ": No such file or directory");
  // Only a file may be replaced: not a folder, not a device.
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(out.Begin(P("folder"), ".part", &error));
  EXPECT_EQ(error, P("folder") + " is a directory: give the name of a file to write");
  EXPECT_FALSE(out.Begin("/dev/null", ".part", &error));
  EXPECT_EQ(error, "/dev/null is not a regular file: give the name of a file to write");
  EXPECT_EQ(Names(), std::set<std::string>{"folder"});

  // A folder that takes the name meanwhile stops the rename.
  ASSERT_TRUE(out.Begin(P("late"), ".part", &error)) << error;
  ASSERT_TRUE(out.Write("bytes", &error));
  fs::create_directory(dir / "late");
  EXPECT_FALSE(out.Commit(&error));
  EXPECT_TRUE(error.starts_with("cannot replace " + P("late") + ": ")) << error;
  EXPECT_EQ(Text("late.part"), "bytes") << "kept until it is dropped";
  out.Discard();
  EXPECT_EQ(Names(), (std::set<std::string>{"folder", "late"}));

  // Kept on request: what was written stays under the temporary name.
  fs::remove(dir / "late");
  ASSERT_TRUE(out.Begin(P("late"), ".part", &error)) << error;
  ASSERT_TRUE(out.Write("kept", &error));
  fs::create_directory(dir / "late");
  EXPECT_FALSE(out.Commit(&error));
  out.Keep();
  out = ReplacementFile();
  EXPECT_EQ(Text("late.part"), "kept");
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A replaced file keeps its mode whatever the umask; a new one gets the usual
// mode under it.
TEST_F(ReplacementFileTest, AReplacedFileKeepsItsModeANewOneGetsTheUsualOne) {
  struct Case {
    mode_t umask;
    std::optional<mode_t> old_mode;  // nullopt: no file there yet
    mode_t expected;
  };
  const Case cases[] = {
      {022, 0600, 0600},         {022, 0640, 0640},         {077, 0755, 0755},
      {022, 0444, 0444},         {022, 04755, 0755},  // a setuid bit is not carried to new contents
      {022, std::nullopt, 0644}, {027, std::nullopt, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << "umask " << c.umask << " old " << c.old_mode.value_or(0));
    fs::remove(P("out.txt"));
    if (c.old_mode) {
      MakeFile("out.txt", "old");
      ASSERT_EQ(chmod(P("out.txt").c_str(), *c.old_mode), 0);
    }
    const mode_t old_mask = umask(c.umask);
    std::string error;
    const bool ok = ReplaceFileWith(P("out.txt"), "new", ".part", &error);
    umask(old_mask);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(Text("out.txt"), "new");
    EXPECT_EQ(ModeOf(P("out.txt")), c.expected);
  }
}

// Run as root, the owner and the group are kept; a user who may not give the
// group gives the group no more than everyone had.
TEST_F(ReplacementFileTest, TheOwnerAndGroupAreKeptWhereTheUserMayGiveThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  constexpr uid_t kSomeone = 4321;
  constexpr gid_t kTheirGroup = 4322;
  MakeFile("theirs.txt", "old");
  ASSERT_EQ(chown(P("theirs.txt").c_str(), kSomeone, kTheirGroup), 0);
  ASSERT_EQ(chmod(P("theirs.txt").c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(ReplaceFileWith(P("theirs.txt"), "new", ".part", &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(P("theirs.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kSomeone);
  EXPECT_EQ(st.st_gid, kTheirGroup);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // The same file replaced by that user, who is not in the root group.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(chown(P("theirs.txt").c_str(), kSomeone, 0), 0);
  ASSERT_EQ(chmod(P("theirs.txt").c_str(), 0664), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool ok = setgroups(0, nullptr) == 0 && setgid(kTheirGroup) == 0 &&
                    setuid(kSomeone) == 0 &&
                    ReplaceFileWith(P("theirs.txt"), "mine", ".part", &error);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(stat(P("theirs.txt").c_str(), &st), 0);
  EXPECT_EQ(Text("theirs.txt"), "mine");
  EXPECT_EQ(st.st_gid, kTheirGroup) << "the group could not be kept";
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "so it has what others had";
}

// By default a link at the name gives way to the new file; followed on
// request, the file it names is replaced in its own folder and the link stays.
TEST_F(ReplacementFileTest, ALinkIsFollowedOnlyWhenTheCallerAsks) {
  fs::create_directory(dir / "real");
  MakeFile("real/data.cfg", "old");
  ASSERT_EQ(chmod(P("real/data.cfg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("real/data.cfg", P("followed.cfg").c_str()), 0);
  ASSERT_EQ(symlink("followed.cfg", P("twice.cfg").c_str()), 0);
  std::string error;
  ReplacementFile out;
  ASSERT_TRUE(out.Begin(P("twice.cfg"), ".part", &error, LinkAtTarget::kFollow)) << error;
  EXPECT_EQ(out.Target(), fs::canonical(dir / "real").string() + "/data.cfg");
  EXPECT_EQ(fs::path(out.TemporaryPath()).parent_path(), fs::canonical(dir / "real"));
  ASSERT_TRUE(out.Write("followed", &error) && out.Commit(&error)) << error;
  EXPECT_TRUE(fs::is_symlink(P("twice.cfg")) && fs::is_symlink(P("followed.cfg")));
  EXPECT_EQ(Text("real/data.cfg"), "followed");
  EXPECT_EQ(ModeOf(P("real/data.cfg")), 0600u);

  // A link that gives way is not the file it named: the new file is a new
  // file, with the usual mode, not the mode of the file behind the link.
  const mode_t old_mask = umask(022);
  const bool replaced = ReplaceFileWith(P("followed.cfg"), "replaced", ".part", &error);
  umask(old_mask);
  ASSERT_TRUE(replaced) << error;
  EXPECT_FALSE(fs::is_symlink(P("followed.cfg")));
  EXPECT_EQ(Text("followed.cfg"), "replaced");
  EXPECT_EQ(ModeOf(P("followed.cfg")), 0644u) << "a new file's mode";
  EXPECT_EQ(Text("real/data.cfg"), "followed");
  EXPECT_EQ(ModeOf(P("real/data.cfg")), 0600u);

  // A dangling link leads to the place it names; a loop leads nowhere.
  ASSERT_EQ(symlink("real/new.cfg", P("dangling.cfg").c_str()), 0);
  ASSERT_TRUE(ReplaceFileWith(P("dangling.cfg"), "made", ".part", &error, LinkAtTarget::kFollow))
      << error;
  EXPECT_EQ(Text("real/new.cfg"), "made");
  ASSERT_EQ(symlink("loop.cfg", P("loop.cfg").c_str()), 0);
  EXPECT_FALSE(ReplaceFileWith(P("loop.cfg"), "x", ".part", &error, LinkAtTarget::kFollow));
  EXPECT_EQ(error, "cannot follow " + P("loop.cfg") + ": " + std::strerror(ELOOP));
}

// Run as root in a folder everyone may write: a link there to another user's
// file, once replaced, gives that user no file of root's making.
TEST_F(ReplacementFileTest, AReplacedLinkGivesNoOwnerOrModeOfWhatItNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  const passwd* nobody = getpwnam("nobody");
  const uid_t someone = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t their_group = nobody != nullptr ? nobody->pw_gid : 65534;
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  MakeFile("theirs.png", "theirs");
  ASSERT_EQ(chown(P("theirs.png").c_str(), someone, their_group), 0);
  ASSERT_EQ(chmod(P("theirs.png").c_str(), 0666), 0);
  ASSERT_EQ(symlink("theirs.png", P("out.png").c_str()), 0);
  const mode_t old_mask = umask(022);
  std::string error;
  const bool replaced = ReplaceFileWith(P("out.png"), "mine", ".part", &error);
  umask(old_mask);
  ASSERT_TRUE(replaced) << error;
  struct stat st {};
  ASSERT_EQ(lstat(P("out.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_gid, getegid());
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Text("theirs.png"), "theirs");
}

// A stream that failed holds less than was written to it: it never takes
// the target's place, whether or not its writer looked at the error.
TEST_F(ReplacementFileTest, AStreamThatFailedIsNeverCommitted) {
  MakeFile("out.txt", "old");
  std::string error;
  ReplacementFile out;
  ASSERT_TRUE(out.Begin(P("out.txt"), ".part", &error)) << error;
  // The disk refuses a file larger than 100 bytes, as a full disk would.
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 100;
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string bytes(64 * 1024, 'x');
  std::fwrite(bytes.data(), 1, bytes.size(), out.Stream());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  ASSERT_NE(std::ferror(out.Stream()), 0) << "the write failed";
  EXPECT_FALSE(out.Commit(&error));
  EXPECT_EQ(error, "cannot write " + P("out.txt.part") + ": a write to it failed");
  EXPECT_FALSE(out.InPlace());
  EXPECT_EQ(Text("out.txt"), "old");
  out.Discard();
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

// After the rename, the folder's sync is the last step; a failure there must
// not be told as if nothing had changed.
TEST_F(ReplacementFileTest, AFailedFolderSyncSaysTheNewFileIsInPlace) {
  MakeFile("out.txt", "old");
  std::string error;
  ReplacementFile out;
  ASSERT_TRUE(out.Begin(P("out.txt"), ".part", &error)) << error;
  ASSERT_TRUE(out.Write("new", &error)) << error;
  g_fail_folder_sync = true;
  const bool committed = out.Commit(&error);
  g_fail_folder_sync = false;
  EXPECT_FALSE(committed);
  EXPECT_TRUE(out.InPlace());
  EXPECT_EQ(error, "cannot sync the folder of " + P("out.txt") + " (" + std::strerror(EIO) +
                       "): the new file is in place but may not be on disk yet");
  EXPECT_EQ(Text("out.txt"), "new");
  EXPECT_EQ(Names(), std::set<std::string>{"out.txt"});
}

}  // namespace
}  // namespace platform::host
