#pragma once
// The toolkit started on the simulated machine, and one key read from it: the
// ground of the key reader's, the shell's and the clock line's tests.

#include <gtest/gtest.h>

#include "platform/sim/sim.h"
#include "tui/keyreader.h"
#include "tui/startup.h"

namespace tui {

class SimKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = &platform::sim::SimMachine::Install();
    InitToolkit();
  }
  KeyCode Read() {
    KeyCode code = 99;
    ReadKeyCode(code);
    return code;
  }
  platform::sim::SimMachine* sim = nullptr;
};

}  // namespace tui
