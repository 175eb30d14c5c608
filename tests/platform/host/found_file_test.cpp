// Files a program finds by itself: read only when regular, never waited on.
#include "platform/host/found_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/host/dos_posix.h"

namespace platform::host {
namespace {

namespace fs = std::filesystem;

class FoundFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("found_file_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A FIFO that is opened for reading waits for a writer for good: the
    // alarm ends the test instead.
    alarm(30);
  }
  void TearDown() override {
    alarm(0);
    fs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(P(name), std::ios::binary) << bytes;
  }
  // Each kind of entry a found name may hold, under the given name.
  void MakeEachKind() const {
    Write("plain", "twelve bytes");
    Write("big", std::string(13, 'x'));
    ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
    fs::create_directory(P("folder"));
    fs::create_symlink("plain", P("link"));
    fs::create_symlink("fifo", P("fifo-link"));
  }

  fs::path dir_;
};

TEST_F(FoundFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  MakeEachKind();
  struct Case {
    const char* name;
    FoundFileFault fault;
    std::string reason;
    std::string bytes;
  } cases[] = {
      {"plain", FoundFileFault::kNone, "", "twelve bytes"},
      {"link", FoundFileFault::kNone, "", "twelve bytes"},
      {"big", FoundFileFault::kTooLarge, "too large (13 bytes, at most 12)", ""},
      {"fifo", FoundFileFault::kNotRegular, "not a regular file", ""},
      {"fifo-link", FoundFileFault::kNotRegular, "not a regular file", ""},
      {"folder", FoundFileFault::kFolder, "a folder", ""},
      {"missing", FoundFileFault::kMissing, "not found", ""},
      {"plain/child", FoundFileFault::kMissing, "not found", ""},
      {"/dev/zero", FoundFileFault::kNotRegular, "not a regular file", ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    const std::string path = c.name[0] == '/' ? c.name : P(c.name);
    const FoundFile read = ReadFoundFile(path, 12, &bytes);
    EXPECT_EQ(read.fault, c.fault) << c.name;
    EXPECT_EQ(read.Reason(), c.reason) << c.name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name;
  }
}

TEST_F(FoundFileTest, AFileThatCannotBeReadSaysWhy) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its mode";
  Write("locked", "x");
  fs::permissions(P("locked"), fs::perms::none);
  std::vector<uint8_t> bytes;
  const FoundFile read = ReadFoundFile(P("locked"), 12, &bytes);
  EXPECT_EQ(read.fault, FoundFileFault::kUnreadable);
  EXPECT_EQ(read.Reason(), "cannot be read: Permission denied");
}

// The DOS layer opens the files a program finds (a catalogue, its index, a
// bank) by the same rule, in any letter case, for reading and for writing;
// a file the user names may still be a pipe.
TEST_F(FoundFileTest, TheDosLayerOpensAndCreatesOnlyRegularFilesItFinds) {
  MakeEachKind();
  Write("UPPER.CFG", "x");
  ASSERT_EQ(mkfifo(P("PIPE.CFG").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int dos_error;
    std::string reason;
  } cases[] = {
      {P("plain"), dos_error::kOk, ""},
      {P("upper.cfg"), dos_error::kOk, ""},
      {P("fifo"), dos_error::kAccessDenied, "not a regular file"},
      {P("pipe.cfg"), dos_error::kAccessDenied, "not a regular file"},
      {P("folder"), dos_error::kAccessDenied, "Is a directory"},
      {"/dev/null", dos_error::kAccessDenied, "not a regular file"},
  };
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kWrite, OpenMode::kReadWrite}) {
      PosixDos dos;
      FileHandle h = kNoHandle;
      EXPECT_EQ(dos.OpenFound(c.path, mode, &h), c.dos_error) << c.path;
      EXPECT_EQ(dos.LastFailure().reason, c.reason) << c.path;
      if (h != kNoHandle) EXPECT_EQ(dos.Close(h), 0);
    }
    if (c.path == "/dev/null") continue;
    PosixDos dos;
    FileHandle h = kNoHandle;
    EXPECT_EQ(dos.Create(c.path, &h), c.dos_error) << c.path;
    if (h != kNoHandle) EXPECT_EQ(dos.Close(h), 0);
  }
  EXPECT_TRUE(fs::is_fifo(P("PIPE.CFG"))) << "a refused FIFO is left where it is";

  // A pipe the user names is read as it comes.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "song", 4), 4);
  close(ends[1]);
  PosixDos dos;
  FileHandle h = kNoHandle;
  ASSERT_EQ(dos.Open("/dev/fd/" + std::to_string(ends[0]), OpenMode::kRead, &h), 0);
  char got[8] = {};
  size_t count = 0;
  EXPECT_EQ(dos.Read(h, got, sizeof got, &count), 0);
  EXPECT_EQ(std::string(got, count), "song");
  dos.Close(h);
  close(ends[0]);
}

}  // namespace
}  // namespace platform::host
