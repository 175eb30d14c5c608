// Every mode of every program that writes a file, given an output that is
// one of its inputs under another name: the input typed in another letter
// case than it has on disk, a link at the output's name, another name of the
// same file, an input reached through a link. Each is refused in one line
// before anything is written, and the input stays as it was.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "catalogue/config_records.h"
#include "picture/pcx_writer.h"
#include "platform/display/png_file.h"
#include "tests/e2e/terminal_harness.h"
#include "tools/bnk_writer.h"
#include "tools/catalogue_writer.h"
#include "tools/rol_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace tools;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string Upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The files the modes read: a song, a bank, a picture and a photo.
void MakeInputs(const fs::path& dir) {
  BankDescription bank;
  BankInstrument tone = Instrument("TONE", 0);
  tone.values = {0, 1, 0,  15, 0, 1, 0,  15, 20, 0, 0, 0, 1, 0,
                 1, 0, 15, 0,  1, 0, 15, 0,  0,  0, 0, 0, 0, 0};
  bank.instruments = {tone};
  WriteBytes(dir / "std.bnk", WriteBank(bank));
  RolSong song;
  song.voices[0].instruments = {{0, "TONE"}};
  song.voices[0].notes = {{60, 4}, {67, 4}};
  const std::vector<uint8_t> rol = WriteRol(song);
  WriteBytes(dir / "song.rol", rol);
  WriteBytes(dir / "tune.ogg", rol);  // a song by its bytes, whatever its name

  picture::PcxFields fields;
  fields.width = 16;
  fields.height = 8;
  std::vector<uint8_t> pixels(16 * 8);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 16);
  std::vector<uint8_t> tail = {12};
  for (int i = 0; i < 256 * 3; ++i) tail.push_back(static_cast<uint8_t>(i));
  WriteBytes(dir / "pic.pcx", picture::MakePcx(fields, pixels, tail));

  platform::display::Frame photo{32, 24, std::vector<uint8_t>(32 * 24 * 3)};
  for (size_t i = 0; i < photo.rgb.size(); ++i) photo.rgb[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(platform::display::WritePng((dir / "photo.png").string(), photo));

  const std::vector<catalogue::PrinterRecord> printers = {tools::MakePrinter("Plain", 66, 1)};
  WriteBytes(dir / "movie.cfg", tools::ConfigFileBytes(printers));
}

// A mode that reads the file `input` (its name on disk) and writes another.
struct Mode {
  std::string binary;
  std::string input;
  std::string extension;  // of an output the mode accepts
  // The arguments that write `out` from `in`.
  std::vector<std::string> (*args)(const std::string& out, const std::string& in);
};

const std::vector<Mode> kModes = {
    {FB_SONGPLAY_BINARY, "song.rol", ".wav",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--wav", out, "--bank", "std.bnk", in};
     }},
    {FB_SONGPLAY_BINARY, "tune.ogg", ".ogg",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--out", out, "--bank", "std.bnk", in};
     }},
    {FB_SONGPLAY_BINARY, "song.rol", ".mid",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--midi", out, "--bank", "std.bnk", in};
     }},
    {FB_SONGPLAY_BINARY, "std.bnk", ".wav",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--wav", out, "--bank", in, "song.rol"};
     }},
    {FB_SONGPLAY_BINARY, "song.rol", ".png",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--picture", "64", in, out};
     }},
    {FB_PICSHOW_BINARY, "pic.pcx", ".png",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--png", out, in, "A"};
     }},
    {FB_PICSHOW_BINARY, "pic.pcx", ".png",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--thumbnail", "32", in, out};
     }},
    {FB_PICSHOW_BINARY, "photo.png", ".pcx",
     [](const std::string& out, const std::string& in) -> std::vector<std::string> {
       return {"--make-pcx", out, in, "B"};
     }},
};

// How the output comes to be the input: what is made in the folder first,
// then the output and the input as the user types them.
struct Naming {
  const char* what;
  void (*make)(const fs::path& dir, const Mode& mode);
  std::string (*output)(const Mode& mode);
  std::string (*input)(const Mode& mode);
};

const std::vector<Naming> kNamings = {
    {"the input typed in capitals", [](const fs::path&, const Mode&) {},
     [](const Mode& m) { return m.input; }, [](const Mode& m) { return Upper(m.input); }},
    {"a link at the output's name",
     [](const fs::path& dir, const Mode& m) {
       fs::create_symlink(m.input, dir / ("link" + m.extension));
     },
     [](const Mode& m) { return "link" + m.extension; },
     [](const Mode& m) { return Upper(m.input); }},
    {"another name of the same file",
     [](const fs::path& dir, const Mode& m) {
       fs::create_hard_link(dir / m.input, dir / ("hard" + m.extension));
     },
     [](const Mode& m) { return "hard" + m.extension; },
     [](const Mode& m) { return Upper(m.input); }},
    {"the input through a link in capitals",
     [](const fs::path& dir, const Mode& m) {
       fs::create_symlink(m.input, dir / ("alias" + fs::path(m.input).extension().string()));
     },
     [](const Mode& m) { return m.input; },
     [](const Mode& m) { return Upper("alias" + fs::path(m.input).extension().string()); }},
};

class OutputOverInput : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fb-outputs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A fresh folder with the inputs, its name unique for each case.
  fs::path Folder() {
    const fs::path dir = root_ / std::to_string(++folders_);
    fs::create_directory(dir);
    MakeInputs(dir);
    return dir;
  }

  e2e::Detached Run(const std::string& binary, std::vector<std::string> args, const fs::path& dir) {
    e2e::StartOptions o;
    o.args = std::move(args);
    o.cwd = dir.string();
    o.env = {"FLICKBINDER_DIR", "DISPLAY", "WAYLAND_DISPLAY",
             "SOUNDDRV_SOCKET=" + (dir / "driver.sock").string()};
    return e2e::RunWithoutTerminal(binary, o);
  }

  fs::path root_;
  int folders_ = 0;
};

TEST_F(OutputOverInput, EveryModeRefusesAnOutputThatIsItsInputUnderAnyName) {
  for (const Mode& mode : kModes) {
    for (const Naming& naming : kNamings) {
      const fs::path dir = Folder();
      naming.make(dir, mode);
      const std::string out = naming.output(mode);
      const std::string in = naming.input(mode);
      const std::vector<std::string> args = mode.args(out, in);
      SCOPED_TRACE(fs::path(mode.binary).filename().string() + " " + testing::PrintToString(args) +
                   ": " + naming.what);
      const std::string kept = ReadBytes(dir / mode.input);
      const std::set<std::string> before = Entries(dir);
      const e2e::Detached r = Run(mode.binary, args, dir);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(
          r.err.find("the output " + out + " is the input " + in + "; it is not written over\n"),
          std::string::npos)
          << r.err;
      EXPECT_EQ(ReadBytes(dir / mode.input), kept);
      EXPECT_EQ(Entries(dir), before);
    }
  }
}

// setup reads its catalogue by itself: an export named as the catalogue in
// any of these ways is refused, and the catalogue kept.
TEST_F(OutputOverInput, TheExportIsNeverWrittenOverTheCatalogue) {
  const Mode catalogue{FB_SETUP_BINARY, "movie.cfg", ".cfg", nullptr};
  for (const Naming& naming : kNamings) {
    SCOPED_TRACE(naming.what);
    const fs::path dir = Folder();
    naming.make(dir, catalogue);
    const std::string out = naming.output(catalogue);
    const std::string kept = ReadBytes(dir / "movie.cfg");
    const std::set<std::string> before = Entries(dir);
    const e2e::Detached r = Run(FB_SETUP_BINARY, {"--dir", dir.string(), "--export", out}, dir);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(out + " names the catalogue's "), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dir / "movie.cfg"), kept);
    EXPECT_EQ(Entries(dir), before);
  }
  // A catalogue copied from a DOS disk in capitals, the export named in
  // small letters.
  const fs::path dir = Folder();
  fs::rename(dir / "movie.cfg", dir / "MOVIE.CFG");
  const std::string kept = ReadBytes(dir / "MOVIE.CFG");
  const e2e::Detached r =
      Run(FB_SETUP_BINARY, {"--dir", dir.string(), "--export", "movie.cfg"}, dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("movie.cfg names the catalogue's "), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "MOVIE.CFG"), kept);
}

}  // namespace
