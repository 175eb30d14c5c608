#pragma once
// A fresh simulated machine for each test, with setup's program folder in a
// temporary directory of its own and the modules started as setup starts them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/config_state.h"
#include "fieldedit/field_editor.h"
#include "platform/sim/sim.h"
#include "setup/screens/config_menu.h"
#include "storage/fileaccess.h"
#include "tests/fieldedit/typing.h"
#include "tools/catalogue_writer.h"
#include "tui/diskerror.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace setup::testing {

// The tests drive the screens and look at the catalogue they leave.
using namespace catalogue;
using namespace setup::screens;
using tools::ConfigFileBytes;
using tools::MakePrinter;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("setup_test_" + std::to_string(getpid()) + "_" +
                                       info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    Restart();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A new machine and fresh modules, the files left as they are.
  void Restart() {
    sim = &platform::sim::SimMachine::Install();
    sim->SetProgramPath((dir / "setup").string());
    tui::InitToolkit();
    storage::InitFileAccess();
    storage::SetDiskErrorPolicy(tui::RunDiskErrorDialog);
    fieldedit::InitFieldEditor();
    InitConfigState();
    ChooseDisplayKind({});
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }
  bool Exists(const std::string& name) const { return fs::exists(dir / name); }

  Bytes FileBytes(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // One record of movie.cfg as it is on disk.
  Bytes ConfigRecord(int n) const {
    const Bytes file = FileBytes("movie.cfg");
    const size_t at = static_cast<size_t>(n) * kConfigRecordLength;
    if (file.size() < at + kConfigRecordLength) return {};
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + kConfigRecordLength));
  }
  void WriteCatalogue(const std::vector<PrinterRecord>& printers, int16_t defaultRecord = 2) {
    WriteFile("movie.cfg", ConfigFileBytes(printers, defaultRecord));
  }

  void Press(std::initializer_list<typing::Key> keys) { typing::Press(*sim, keys); }
  void Type(std::string_view text) { typing::Type(*sim, text); }

  // The bytes of columns first..last of a row.
  std::string Row(int row, int first = 1, int last = 80) const {
    return sim->RowBytes(row, first, last);
  }

  // Runs f until it waits for a key that the script does not have: the screen
  // is then as the user sees it at that moment.
  template <typename F>
  void UntilIdle(F f) {
    EXPECT_THROW(f(), platform::sim::ScriptExhausted);
  }

  platform::sim::SimMachine* sim = nullptr;
  fs::path dir;
};

// The lines of an export, each without its CR LF.
inline std::vector<std::string> ExportLines(const Bytes& file) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += static_cast<char>(file[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace setup::testing
