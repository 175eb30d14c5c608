#pragma once
// A driver serving on a thread of the test, with no device: nothing is
// rendered. Ends when the test is done with it, or on a stop request.

#include <string>
#include <thread>

#include "client.h"
#include "sounddrv/resident/server.h"

namespace sounddrv_test {

struct RunningDriver {
  TempDir dir;
  std::string path;
  sounddrv::Driver driver;
  sounddrv::ListenSocket socket;
  int wake[2] = {-1, -1};
  sounddrv::ServeEnd end = sounddrv::ServeEnd::kError;
  std::thread thread;

  explicit RunningDriver(sounddrv::ServeOptions options = {});
  ~RunningDriver();
  sounddrv::ServeEnd Join();
};

}  // namespace sounddrv_test
