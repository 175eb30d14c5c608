// One setup at a time per catalogue folder: a second one finds the folder
// locked, says so in a message box and ends without touching a file.

#include "catalogue/catalogue_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sim/sim.h"
#include "setup/screens/program.h"
#include "tests/setup/setup_fixture.h"

namespace setup::testing {
namespace {

// The lock another setup holds: its own open description of the folder.
class OtherSetup {
 public:
  explicit OtherSetup(const fs::path& dir)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~OtherSetup() {
    if (fd_ >= 0) close(fd_);
  }
  OtherSetup(const OtherSetup&) = delete;
  OtherSetup& operator=(const OtherSetup&) = delete;
  bool Lock() { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

class CatalogueLockTest : public SetupTest {
 protected:
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CatalogueLockTest, ASecondSetupShowsTheBoxAndTouchesNoFile) {
  WriteCatalogue({MakePrinter("Dotmatrix", 66, kLpt1)});
  const Bytes before = FileBytes("movie.cfg");
  OtherSetup other(dir);
  ASSERT_TRUE(other.Lock());

  UntilIdle([] { RunSetupProgram({}); });
  EXPECT_EQ(Row(12, 14, 29), "Catalogue In Use");
  EXPECT_EQ(Row(13, 14, 30), "By Another Setup.");
  EXPECT_EQ(sim->CharAt(10, 10), 0xDB);             // the box's top left lamp
  EXPECT_EQ(Row(7, 25, 44), std::string(20, ' '));  // no set-up screen behind it

  Restart();
  sim->Pause(100);
  sim->TypeText("x");
  EXPECT_EQ(RunSetupProgram({}), kExitCatalogueInUse);
  EXPECT_TRUE(sim->ScriptEmpty());
  EXPECT_EQ(Files(), std::vector<std::string>{"movie.cfg"});
  EXPECT_EQ(FileBytes("movie.cfg"), before);
  EXPECT_EQ(sim->ExitReports(), std::vector<std::string>{"the catalogue in " + dir.string() +
                                                         " is in use by another setup"});
}

TEST_F(CatalogueLockTest, ARunHoldsTheLockAndMakesNoLockFile) {
  // The run holds the lock from the start: no question answered yet.
  UntilIdle([] { RunSetupProgram({}); });
  EXPECT_EQ(Row(12, 13, 29), "MOVIE.CFG MISSING");
  OtherSetup other(dir);
  EXPECT_FALSE(other.Lock());
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_TRUE(Files().empty());
  // Taking it again within the same run is no conflict.
  EXPECT_EQ(LockCatalogue(), CatalogueLock::kHeld);
}

TEST_F(CatalogueLockTest, AFolderThatCannotBeLockedDoesNotStopTheRun) {
  sim->InjectError(platform::sim::DosCall::kLockFolder, 5);
  EXPECT_EQ(LockCatalogue(), CatalogueLock::kUnavailable);
  sim->InjectError(platform::sim::DosCall::kLockFolder, 5);
  UntilIdle([] { RunSetupProgram({}); });
  EXPECT_EQ(Row(12, 13, 29), "MOVIE.CFG MISSING");

  // Once the terminal is back, one line says the run went on unguarded.
  Restart();
  sim->InjectError(platform::sim::DosCall::kLockFolder, 5);
  Type("y");
  Press({typing::kEsc});
  EXPECT_EQ(RunSetupProgram({}), 0);
  ASSERT_EQ(sim->ExitReports().size(), 1u);
  const std::string& report = sim->ExitReports().front();
  EXPECT_TRUE(report.starts_with("the catalogue in " + dir.string() + " cannot be locked"))
      << report;
  EXPECT_TRUE(
      report.ends_with("; going on without the lock: another setup could change it "
                       "meanwhile"))
      << report;
}

}  // namespace
}  // namespace setup::testing
