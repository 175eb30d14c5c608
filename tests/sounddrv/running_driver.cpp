/*
 * Starts a driver serving on its own thread at a socket in a temporary directory. The destructor
 * writes a byte to the wake pipe that Serve reads, joins the thread, then closes the socket and
 * both pipe ends.
 */
#include "running_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace sounddrv_test {

RunningDriver::RunningDriver(sounddrv::ServeOptions options) {
  path = dir.path + "/sounddrv.sock";
  sounddrv::DriverConfig config;
  config.refusal_wait_ms = 2;
  sounddrv::DriverInit(driver, config);
  std::string error;
  EXPECT_TRUE(sounddrv::Listen(socket, path, &error)) << error;
  EXPECT_EQ(pipe(wake), 0);
  thread = std::thread([this, options] { end = Serve(socket, driver, options, wake[0]); });
}

sounddrv::ServeEnd RunningDriver::Join() {
  // A second call skips the join and returns the stored end.
  if (thread.joinable()) thread.join();
  return end;
}

RunningDriver::~RunningDriver() {
  if (thread.joinable()) {
    [[maybe_unused]] const ssize_t n = write(wake[1], "x", 1);
    thread.join();
  }
  sounddrv::CloseListenSocket(socket);
  close(wake[0]);
  close(wake[1]);
}

}  // namespace sounddrv_test
