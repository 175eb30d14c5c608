/*
 * Each test gets its own simulated machine and its own folder under the system temporary path, and
 * that folder is wiped both before and after the test. Tests build files and inspect them as raw
 * bytes through WriteFile and FileBytes. WordAt and SetWord read and write 16-bit header words in
 * little-endian order.
 */
#pragma once
// A fresh simulated machine, file layer and temporary folder for each test, and
// helpers to read and write files byte by byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "storage/fileaccess.h"
#include "tui/diskerror.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace storage::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine is installed before the toolkit and file layer are initialised, so they start
    // against this test's machine.
    sim = &platform::sim::SimMachine::Install();
    tui::InitToolkit();
    InitFileAccess();
    SetDiskErrorPolicy(tui::RunDiskErrorDialog);
    // The folder name carries the process id and the test name, so two processes or two tests
    // never share files; remove_all first clears anything left under the same name.
    dir = fs::temp_directory_path() /
          ("storage_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Reads the whole file in binary mode. If the file is missing, the stream has nothing to give
  // and the result is an empty vector.
  Bytes FileBytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void WriteFile(const std::string& name, const Bytes& bytes) const {
    // The file is truncated and rewritten, then flushed and closed when out leaves scope, before
    // the call returns.
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Errors end quietly in an abort: for tests of outcomes, not of the dialog.
  static void QuietErrors() { io.DialogsEnabled = false; }

  platform::sim::SimMachine* sim = nullptr;
  fs::path dir;
};

// Reads a little-endian signed word: bytes FF FF give -1, and bytes 03 00 give 3.
inline int16_t WordAt(const Bytes& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

inline void SetWord(Bytes& bytes, size_t offset, int16_t value) {
  bytes[offset] = static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

}  // namespace storage::testing
