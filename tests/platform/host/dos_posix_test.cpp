/*
 * Checks PosixDos, which serves DOS-style file, folder, search, environment, child-program and
 * folder-lock calls on a POSIX host and reports each failure as a DOS error number. Every fixture
 * test gets its own empty folder under the system temp directory, named by process id and test
 * name, plus a fresh PosixDos. Paths are built with P so each test touches only its own folder.
 * Handles come back through an out-parameter, and a handle from Open or Create is used with Read,
 * Write, Seek, FileSize and Close until it is closed.
 */
#include "platform/host/dos_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace platform::host {
namespace {

namespace fs = std::filesystem;

class PosixDosTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs and separate tests from sharing a folder.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("dos_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier run left under the same name, so each test starts from an empty
    // folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Restores full owner rights first, so the removal is not blocked if a test narrowed them.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  std::string P(const std::string& name) { return (dir / name).string(); }
  void MakeFile(const std::string& name, const std::string& content) {
    std::ofstream(P(name), std::ios::binary) << content;
  }
  fs::path dir;
  PosixDos dos;
};

// Besides the known codes, a zero errno maps to zero (no error) and an errno with no mapping,
// EPROTO here, falls back to 1.
TEST(DosErrorMapping, LinuxErrorsBecomeTheDosNumbersUsersKnow) {
  struct Case {
    int err, dos;
  } cases[] = {{ENOENT, 2},  {ENOTDIR, 3},  {EMFILE, 4},   {EACCES, 5},  {EPERM, 5},
               {ENODEV, 15}, {ENOSPC, 101}, {EDQUOT, 101}, {EROFS, 150}, {ENXIO, 152},
               {EIO, 162},   {EBADF, 6},    {0, 0},        {EPROTO, 1}};
  // The streamed errno tells which case failed, since the loop alone gives no line to point at.
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << "errno " << c.err;
}

// A missing file and a missing folder both report file-not-found, while a regular file used as a
// folder reports path-not-found, and opening a folder as a file is refused with access-denied.
TEST_F(PosixDosTest, OpenReadsAndReportsMissingFilesAndPaths) {
  FileHandle h = kNoHandle;
  EXPECT_EQ(dos.Open(P("none.cfg"), OpenMode::kRead, &h), dos_error::kFileNotFound);
  // A failed Open leaves the handle at kNoHandle.
  EXPECT_EQ(h, kNoHandle);
  EXPECT_EQ(dos.Open(P("nodir/none.cfg"), OpenMode::kRead, &h), dos_error::kFileNotFound);
  MakeFile("plain", "x");
  EXPECT_EQ(dos.Open(P("plain/child"), OpenMode::kRead, &h), dos_error::kPathNotFound);
  EXPECT_EQ(dos.Open(dir.string(), OpenMode::kRead, &h), dos_error::kAccessDenied);
}

// Trace: seek to 4 in the 6 bytes "abcdef", read 8, get the 2 bytes "ef" with result 0; the
// position is now 6, so writing "XY" extends the file to 8 bytes.
TEST_F(PosixDosTest, ReadPastTheEndComesBackShortWithoutError) {
  MakeFile("data", "abcdef");
  FileHandle h = kNoHandle;
  ASSERT_EQ(dos.Open(P("data"), OpenMode::kReadWrite, &h), 0);
  uint32_t size = 0;
  EXPECT_EQ(dos.FileSize(h, &size), 0);
  EXPECT_EQ(size, 6u);
  ASSERT_EQ(dos.Seek(h, 4), 0);
  char buf[8] = {};
  // Starts at 99 so the test proves Read writes the count rather than leaving it.
  size_t got = 99;
  EXPECT_EQ(dos.Read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buf, got), "ef");
  EXPECT_EQ(dos.Write(h, "XY", 2), 0);
  EXPECT_EQ(dos.Close(h), 0);
  EXPECT_EQ(fs::file_size(P("data")), 8u);
}

// Names are matched without regard to letter case for Open, FindFirst, Create and Delete, and
// Create reuses the existing entry instead of adding a second, differently cased file.
TEST_F(PosixDosTest, NamesDifferingOnlyInCaseAreFoundOpenedAndDeleted) {
  MakeFile("MOVIE.CFG", "dos");
  FileHandle h = kNoHandle;
  ASSERT_EQ(dos.Open(P("movie.cfg"), OpenMode::kRead, &h), 0);
  dos.Close(h);
  EXPECT_EQ(dos.FindFirst(P("movie.cfg"), 0x4C), 0);
  ASSERT_EQ(dos.Create(P("movie.cfg"), &h), 0);  // replaces the one that is there
  dos.Write(h, "new", 3);
  dos.Close(h);
  // Exactly one entry in the folder shows Create overwrote MOVIE.CFG rather than making movie.cfg
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
  EXPECT_EQ(fs::file_size(P("MOVIE.CFG")), 3u);
  EXPECT_EQ(dos.Delete(P("Movie.Cfg")), 0);
  EXPECT_FALSE(fs::exists(P("MOVIE.CFG")));
  // Once deleted, any spelling of the name reports file-not-found.
  EXPECT_EQ(dos.Delete(P("movie.cfg")), dos_error::kFileNotFound);
}

TEST_F(PosixDosTest, FindFirstSkipsDirectoriesAndAcceptsWildcards) {
  fs::create_directory(P("sub"));
  // With mask 0x4C a folder is not matched, but with 0x10 it is.
  EXPECT_EQ(dos.FindFirst(P("sub"), 0x4C), dos_error::kFileNotFound);
  EXPECT_EQ(dos.FindFirst(P("sub"), 0x10), 0);
  MakeFile("SONG.ROL", "");
  EXPECT_EQ(dos.FindFirst(P("*.rol"), 0x4C), 0);
  // A missing folder in the search path gives path-not-found, as Open does for a file used as a
  // folder.
  EXPECT_EQ(dos.FindFirst(P("missing/x"), 0x4C), dos_error::kPathNotFound);
}

TEST_F(PosixDosTest, LongPathsAreNeverCut) {
  std::string deep = dir.string();
  for (int i = 0; i < 8; ++i) deep += "/a_directory_name_of_some_length_" + std::to_string(i);
  fs::create_directories(deep);
  const std::string file = deep + "/temp.fil";
  // Guarantees the path really exceeds 255 characters, or the test would prove nothing about
  // length.
  ASSERT_GT(file.size(), 255u);
  FileHandle h = kNoHandle;
  ASSERT_EQ(dos.Create(file, &h), 0);
  dos.Close(h);
  std::string before;
  ASSERT_EQ(dos.GetCurrentDir(&before), 0);
  ASSERT_EQ(dos.ChangeDir(deep), 0);
  std::string now;
  EXPECT_EQ(dos.GetCurrentDir(&now), 0);
  // The current folder is compared in canonical form, since the temp directory may itself be
  // reached through a link.
  EXPECT_EQ(fs::path(now), fs::canonical(deep));
  // Returns to the starting folder so later tests are not run from inside the deep tree.
  EXPECT_EQ(dos.ChangeDir(before), 0);
  EXPECT_EQ(dos.FindFirst(file, 0x4C), 0);
}

TEST_F(PosixDosTest, EnvironmentAlwaysNamesACommandInterpreter) {
  // COMSPEC is saved here and restored at the end so other tests see the value the process started
  // with.
  const char* old = getenv("COMSPEC");
  std::string saved = old ? old : "";
  unsetenv("COMSPEC");
  setenv("SHELL", "/bin/bash", 1);
  auto env = dos.Environment();
  // With COMSPEC unset, the environment gets exactly one COMSPEC entry taken from SHELL.
  EXPECT_EQ(std::count(env.begin(), env.end(), "COMSPEC=/bin/bash"), 1);
  setenv("COMSPEC", "/usr/bin/custom", 1);
  env = dos.Environment();
  EXPECT_EQ(std::count(env.begin(), env.end(), "COMSPEC=/usr/bin/custom"), 1);
  // A COMSPEC already set is used as is and never added twice.
  EXPECT_EQ(std::count_if(env.begin(), env.end(),
                          [](const std::string& s) { return s.rfind("COMSPEC=", 0) == 0; }),
            1);
  if (old) {
    setenv("COMSPEC", saved.c_str(), 1);
  } else {
    unsetenv("COMSPEC");
  }
}

TEST_F(PosixDosTest, RunChildRunsThePathDirectlyWithTheEnvironment) {
  const std::string script = P("child.sh");
  const std::string marker = P("marker");
  MakeFile("child.sh", "#!/bin/sh\necho \"$COMSPEC\" > '" + marker + "'\n");
  // Makes the script executable so RunChild can start it directly.
  fs::permissions(script, fs::perms::owner_all);
  setenv("COMSPEC", "/bin/sh", 1);
  EXPECT_EQ(dos.RunChild(script), 0);
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  // The child saw COMSPEC, so the environment reached it.
  EXPECT_EQ(line, "/bin/sh");
  EXPECT_EQ(dos.RunChild(P("no such program")), dos_error::kFileNotFound);
  // The whole string is one program path, not a shell command line: nothing after the semicolon
  // runs, so marker2 is never made.
  EXPECT_EQ(dos.RunChild(P("plain; touch " + marker + "2")), dos_error::kFileNotFound);
  EXPECT_FALSE(fs::exists(marker + "2"));
}

TEST_F(PosixDosTest, ProgramPathIsThisExecutable) {
  // Relies on the Linux /proc/self/exe link to name the running test binary.
  EXPECT_EQ(fs::path(dos.ProgramPath()), fs::canonical("/proc/self/exe"));
}

// A reader's shared hold and a writer's lock keep each other out, each
// refused at once rather than waiting, and a released hold frees the folder.
TEST_F(PosixDosTest, ASharedHoldAndTheLockKeepEachOtherOut) {
  PosixDos reader, writer;
  EXPECT_EQ(reader.ShareFolderLock(dir.string()), dos_error::kOk);
  // Two holders share the folder at once; the temporary's hold is gone by the time the writer
  // retries below.
  EXPECT_EQ(PosixDos().ShareFolderLock(dir.string()), dos_error::kOk) << "readers share";
  EXPECT_EQ(writer.LockFolder(dir.string()), dos_error::kLockViolation);
  // The refusal comes with a readable reason from LastFailure.
  EXPECT_EQ(writer.LastFailure().reason, "another program holds it");
  reader.ReleaseSharedLock(dir.string());
  EXPECT_EQ(writer.LockFolder(dir.string()), dos_error::kOk);
  // While the writer holds its lock, a shared hold is refused at once.
  EXPECT_EQ(reader.ShareFolderLock(dir.string()), dos_error::kLockViolation);
  // Locking a folder that does not exist reports file-not-found.
  EXPECT_EQ(reader.ShareFolderLock(P("missing")), dos_error::kFileNotFound);
}

}  // namespace
}  // namespace platform::host
