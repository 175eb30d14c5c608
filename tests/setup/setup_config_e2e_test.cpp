// The configuration run of the real setup binary in a terminal emulator:
// creating movie.cfg or declining to, adding and editing printers, the printer
// list over several pages, the export, and damaged files from elsewhere;
// pasted and accented text, and terminals smaller or larger than the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/e2e/setup_session.h"
#include "tools/catalogue_writer.h"

namespace {

namespace fs = std::filesystem;
namespace keys = e2e::keys;
using Bytes = std::vector<uint8_t>;
using e2e::CatalogueFolder;
using e2e::Terminal;

constexpr std::string_view kSetUpScreen = "V O R K A  S O F T W A R E";
constexpr std::string_view kEditorScreen = "Add/Edit printer settings.";
constexpr std::string_view kListPanel = "Select  Printer";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr int kTimeoutMs = 10000;
const char32_t kMarker = platform::Cp437ToUnicode(0x10);

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes ToBytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

std::string Pad(std::string s) {
  s.resize(20, ' ');
  return s;
}

// The export of a printer: name, lines, port, six codes, the end line.
Bytes ExportOf(const std::string& name, const std::string& lines, const std::string& port,
               const std::vector<std::string>& codes) {
  std::string text = name + "\r\n" + lines + "\r\n" + port + "\r\n";
  for (const std::string& c : codes) text += c + "\r\n";
  return ToBytes(text + "End printer control codes\r\n");
}

const std::vector<std::string> kNoCodes(6, "");

// What the program wrote less the sequences that only set the terminal's modes
// (ESC [ ... h, l, m or q): text, cursor moves or clearing remain.
std::string WithoutModeChanges(std::string_view out) {
  static const std::regex kModeChange(R"(\x1b\[[?0-9;]*[ ]?[hlmq])");
  return std::regex_replace(std::string(out), kModeChange, "");
}

class SetupRun {
 public:
  SetupRun() : folder(FB_SETUP_BINARY) {}

  fs::path File(const std::string& name) const { return fs::path(folder.Path()) / name; }

  void Start(e2e::StartOptions options = {}) {
    // Started in its folder: a new catalogue (no movie.cfg yet) is the current folder.
    options.cwd = folder.Path();
    ASSERT_TRUE(t.Start(folder.Program(), options));
  }
  // A catalogue with the default printer alone, opened in the printer editor
  // on Add New Printer; the speaker sounds into audio when it is given.
  void StartAddingAPrinter(const fs::path& audio = {}) {
    WriteFile(
        File("movie.cfg"),
        tools::ConfigFileBytes({tools::MakePrinter("Default Printer", 66, catalogue::kLpt1)}));
    e2e::StartOptions options;
    if (!audio.empty()) {
      options.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio.string()};
    }
    StartOnCatalogue(std::move(options));
    ToMenuItem(2);
    KeyThenText(keys::kEnter, kEditorScreen);
    ASSERT_EQ(CurrentFieldRow(), 13);
  }
  // Starts and waits for the set-up screen of an existing catalogue.
  void StartOnCatalogue(e2e::StartOptions options = {}) {
    Start(std::move(options));
    ASSERT_TRUE(t.WaitForText(kSetUpScreen, kTimeoutMs)) << t.ScreenText();
    t.WaitQuiet(100);
  }

  // Sends one key and waits until the screen shows what it should lead to.
  void Key(std::string_view key, const std::function<bool()>& shown) {
    t.Send(key);
    ASSERT_TRUE(t.WaitFor(shown, kTimeoutMs)) << t.ScreenText();
    t.WaitQuiet(60);
  }
  void KeyThenText(std::string_view key, std::string_view text) {
    Key(key, [&] { return t.ScreenContains(text); });
  }
  // Esc alone: waits past the time in which a following byte would make it Alt.
  void Esc() {
    t.Send(keys::kEsc);
    t.WaitQuiet(150);
  }

  std::string Cells(int col, int row, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) {
      const int byte = platform::UnicodeToCp437(t.CellAt(col + i, row).ch);
      s += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return s;
  }
  int HighlightedItem() const {
    for (int item = 1; item <= 4; ++item) {
      if (t.CellAt(5, 6 + item).bg == 1 && t.CellAt(23, 6 + item).bg == 1) return item;
    }
    return 0;
  }
  void ToMenuItem(int item) {
    for (int guard = 0; guard < 4 && HighlightedItem() != item; ++guard) {
      Key(keys::kDown, [&, before = HighlightedItem()] { return HighlightedItem() != before; });
    }
    ASSERT_EQ(HighlightedItem(), item);
  }
  // The editor's current field: its value stands on red while it is edited;
  // a port that names none shows no value, only the F2 hint beside it.
  int CurrentFieldRow() const {
    for (int row : {13, 14, 15, 17, 18, 19, 20, 21, 22, 23}) {
      if (t.CellAt(30, row).bg == 4) return row;
    }
    return t.CellAt(39, 15).ch == U'<' ? 15 : 0;
  }
  void ToField(std::string_view key, int row) {
    Key(key, [&] { return CurrentFieldRow() == row; });
  }
  // Types text into the field at (col, row), one key at a time: keys that are
  // already waiting are skipped by the field editor, as on the original.
  void TypeAt(std::string_view text, int col, int row) {
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const int at = col + static_cast<int>(i);
      Key(std::string_view(&c, 1), [&] { return Cells(at, row, 1) == std::string(1, c); });
    }
  }
  void EndAndWait() {
    Esc();
    ASSERT_TRUE(t.WaitExit(kTimeoutMs)) << t.ScreenText();
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_EQ(t.Output().find("Sanitizer"), std::string::npos) << t.Output();
    EXPECT_EQ(t.Output().find("runtime error"), std::string::npos);
  }

  CatalogueFolder folder;
  Terminal t;
};

TEST(SetupConfigEndToEnd, FirstStartAnsweredYesCreatesTheFileAndTheDefaultExport) {
  SetupRun run;
  run.Start();
  ASSERT_TRUE(run.t.WaitForText("MOVIE.CFG MISSING", kTimeoutMs)) << run.t.ScreenText();
  run.t.WaitQuiet(100);
  run.KeyThenText("y", kSetUpScreen);
  EXPECT_EQ(run.Cells(25, 7, 20), "Default Printer     ");
  run.EndAndWait();

  const Bytes cfg = ReadFile(run.File("movie.cfg"));
  ASSERT_EQ(cfg.size(), 486u);
  EXPECT_EQ(cfg,
            tools::ConfigFileBytes({tools::MakePrinter("Default Printer", 66, catalogue::kLpt1)}));
  EXPECT_EQ(cfg[2 * 162], 20);
  EXPECT_EQ(std::string(cfg.begin() + 2 * 162 + 1, cfg.begin() + 2 * 162 + 21),
            "Default Printer     ");
  EXPECT_EQ(ReadFile(run.File("fbprint.cfg")),
            ExportOf(Pad("Default Printer"), "66", "0", kNoCodes));
  EXPECT_FALSE(fs::exists(run.File("temp.fil")));
}

TEST(SetupConfigEndToEnd, EscOnTheQuestionCreatesNothingAndExports66) {
  SetupRun run;
  run.Start();
  ASSERT_TRUE(run.t.WaitForText("MOVIE.CFG MISSING", kTimeoutMs));
  run.t.WaitQuiet(100);
  run.t.Send(keys::kEsc);
  // The run ends by itself right after the set-up screen.
  ASSERT_TRUE(run.t.WaitExit(kTimeoutMs)) << run.t.ScreenText();
  EXPECT_EQ(run.t.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(run.File("movie.cfg")));
  EXPECT_EQ(ReadFile(run.File("fbprint.cfg")), ExportOf("", "66", "0", kNoCodes));
}

// Started in the wrong folder and answered No: the export found there (in
// any letter case) is kept, and one line says so once the terminal is back.
TEST(SetupConfigEndToEnd, DecliningTheQuestionKeepsAnExportThatIsThere) {
  SetupRun run;
  const Bytes precious = ToBytes("MY PRECIOUS EXPORT\r\n");
  WriteFile(run.File("FBPRINT.CFG"), precious);
  run.Start();
  ASSERT_TRUE(run.t.WaitForText("MOVIE.CFG MISSING", kTimeoutMs));
  run.t.WaitQuiet(100);
  run.t.Send("n");
  ASSERT_TRUE(run.t.WaitExit(kTimeoutMs)) << run.t.ScreenText();
  EXPECT_EQ(run.t.ExitCode(), 0);
  EXPECT_EQ(ReadFile(run.File("FBPRINT.CFG")), precious);
  EXPECT_FALSE(fs::exists(run.File("fbprint.cfg")));
  EXPECT_FALSE(fs::exists(run.File("movie.cfg")));
  EXPECT_NE(run.t.Output().find("setup: " + run.File("FBPRINT.CFG").string() +
                                " is left as it was: movie.cfg was not created"),
            std::string::npos)
      << run.t.Output();
}

TEST(SetupConfigEndToEnd, AddingEditingAndSwitchingNotations) {
  SetupRun run;
  WriteFile(run.File("movie.cfg"),
            tools::ConfigFileBytes({tools::MakePrinter("Default Printer", 66, catalogue::kLpt1)}));
  const Bytes before = ReadFile(run.File("movie.cfg"));
  run.StartOnCatalogue();

  // Add New Printer: Star NX-10, 72 lines, Lpt2, Start Bold 27 69 in Numeric.
  run.ToMenuItem(2);
  run.KeyThenText(keys::kEnter, kEditorScreen);
  ASSERT_EQ(run.CurrentFieldRow(), 13);
  run.TypeAt("Star NX-10", 30, 13);
  run.ToField(keys::kDown, 14);
  run.TypeAt("72", 30, 14);
  run.ToField(keys::kDown, 15);
  run.KeyThenText(kF2, "Lpt2");
  run.ToField(keys::kDown, 17);
  run.ToField(keys::kDown, 18);
  run.ToField(keys::kDown, 19);
  run.Key(kF2, [&] { return run.Cells(57, 19, 7) == "Numeric"; });
  run.TypeAt("27 69", 30, 19);
  run.ToField(keys::kUp, 18);
  run.ToField(keys::kUp, 17);
  run.ToField(keys::kUp, 15);
  run.Esc();
  ASSERT_TRUE(run.t.WaitForText("Save Printer", kTimeoutMs)) << run.t.ScreenText();
  run.t.WaitQuiet(100);
  run.KeyThenText("y", kSetUpScreen);

  // Edit Printer Codes on it: F2 shows Start Bold in Hex, Ascii, then Numeric.
  run.ToMenuItem(3);
  run.KeyThenText(keys::kEnter, kListPanel);
  run.Key(keys::kDown, [&] { return run.t.CellAt(51, 6).ch == kMarker; });
  run.KeyThenText(keys::kEnter, kEditorScreen);
  EXPECT_EQ(run.Cells(30, 13, 20), Pad("Star NX-10"));
  EXPECT_EQ(run.Cells(30, 19, 20), Pad("27 69"));
  for (int row : {14, 15, 17, 18, 19}) run.ToField(keys::kDown, row);
  run.Key(kF2, [&] { return run.Cells(30, 19, 6) == "1B 45 "; });
  EXPECT_EQ(run.Cells(57, 19, 7), "Hex    ");
  run.Key(kF2, [&] {
    return run.Cells(30, 19, 3) ==
           "\x1b"
           "E ";
  });
  EXPECT_EQ(run.Cells(57, 19, 7), "Ascii  ");
  run.Key(kF2, [&] { return run.Cells(30, 19, 6) == "27 69 "; });
  // A new name, then No: the record stays as it was.
  for (int row : {18, 17, 15, 14, 13}) run.ToField(keys::kUp, row);
  run.TypeAt("X", 30, 13);
  run.Esc();
  ASSERT_TRUE(run.t.WaitForText("Control Codes", kTimeoutMs)) << run.t.ScreenText();
  run.t.WaitQuiet(100);
  run.KeyThenText("n", kSetUpScreen);
  run.EndAndWait();

  const Bytes cfg = ReadFile(run.File("movie.cfg"));
  ASSERT_EQ(cfg.size(), 4u * 162);
  // The header and the default printer are as they were; the new printer follows.
  EXPECT_EQ(Bytes(cfg.begin() + 162, cfg.begin() + 3 * 162),
            Bytes(before.begin() + 162, before.end()));
  const catalogue::RecordBytes star = catalogue::EncodePrinterRecord(
      tools::MakePrinter("Star NX-10", 72, catalogue::kLpt2, {{3, catalogue::kNumeric, {27, 69}}}));
  EXPECT_EQ(Bytes(cfg.begin() + 3 * 162, cfg.end()), Bytes(star.begin(), star.end()));
  // Adding a printer does not make it the default printer.
  EXPECT_EQ(ReadFile(run.File("fbprint.cfg")),
            ExportOf(Pad("Default Printer"), "66", "0", kNoCodes));
  EXPECT_FALSE(fs::exists(run.File("temp.fil")));

  // Choosing it with Select Printer makes it the export.
  SetupRun second;
  WriteFile(second.File("movie.cfg"), cfg);
  second.StartOnCatalogue();
  second.KeyThenText(keys::kEnter, kListPanel);
  second.Key(keys::kDown, [&] { return second.t.CellAt(51, 6).ch == kMarker; });
  second.Key(keys::kEnter, [&] { return second.Cells(25, 7, 20) == Pad("Star NX-10"); });
  second.EndAndWait();
  EXPECT_EQ(ReadFile(second.File("fbprint.cfg")), ExportOf(Pad("Star NX-10"), "72", "1",
                                                           {"", "",
                                                            "\x1b"
                                                            "E",
                                                            "", "", ""}));
  EXPECT_FALSE(fs::exists(second.File("temp.fil")));
}

TEST(SetupConfigEndToEnd, SelectPrinterWith31PrintersOverThreePages) {
  SetupRun run;
  std::vector<catalogue::PrinterRecord> printers;
  for (int i = 31; i >= 1; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "Printer %02d", i);
    printers.push_back(tools::MakePrinter(name, static_cast<int16_t>(40 + i), catalogue::kLpt1,
                                          {{1, catalogue::kHex, {static_cast<uint8_t>(i)}}}));
  }
  WriteFile(run.File("movie.cfg"), tools::ConfigFileBytes(printers));
  run.StartOnCatalogue();
  run.KeyThenText(keys::kEnter, kListPanel);
  EXPECT_EQ(run.Cells(53, 5, 10), "Printer 01");
  EXPECT_EQ(run.Cells(53, 19, 10), "Printer 15");
  EXPECT_EQ(run.Cells(52, 25, 19), "<PgDn> more choices");
  run.Key(keys::kPgDn, [&] { return run.Cells(53, 5, 10) == "Printer 16"; });
  EXPECT_EQ(run.Cells(52, 24, 19), "<PgUp> more choices");
  run.Key(keys::kPgDn, [&] { return run.Cells(53, 5, 10) == "Printer 31"; });
  EXPECT_EQ(run.Cells(53, 6, 10), std::string(10, ' '));
  EXPECT_EQ(run.Cells(52, 25, 19), std::string(19, ' '));
  // A third PgDn changes nothing.
  run.t.Send(keys::kPgDn);
  run.t.WaitQuiet(150);
  EXPECT_EQ(run.Cells(53, 5, 10), "Printer 31");
  run.Key(keys::kPgUp, [&] { return run.Cells(53, 5, 10) == "Printer 16"; });
  run.Key(keys::kPgDn, [&] { return run.Cells(53, 5, 10) == "Printer 31"; });
  run.Key(keys::kEnter, [&] { return run.Cells(25, 7, 20) == Pad("Printer 31"); });
  run.EndAndWait();
  EXPECT_EQ(ReadFile(run.File("fbprint.cfg")),
            ExportOf(Pad("Printer 31"), "71", "0", {"\x1f", "", "", "", "", ""}));
  const Bytes cfg = ReadFile(run.File("movie.cfg"));
  EXPECT_EQ(cfg[162 + 46], 2);  // Printer 31 is the file's first printer
  EXPECT_FALSE(fs::exists(run.File("temp.fil")));
}

// Del in Select Printer: the default printer stays, with a notice; another
// asks "Delete Entry?" starting on No, and Yes takes it out of the file and
// the list. The default printer's record number follows it.
TEST(SetupConfigEndToEnd, DelInSelectPrinterDeletesAPrinterAfterAsking) {
  using tools::MakePrinter;
  SetupRun run;
  const auto alpha = MakePrinter("Alpha", 60, catalogue::kLpt1);
  const auto bravo = MakePrinter("Bravo", 61, catalogue::kLpt2);
  const auto charlie =
      MakePrinter("Charlie", 62, catalogue::kGeneric, {{3, catalogue::kHex, {27, 69}}});
  WriteFile(run.File("movie.cfg"), tools::ConfigFileBytes({alpha, bravo, charlie}, 4));
  run.StartOnCatalogue();
  run.KeyThenText(keys::kEnter, kListPanel);
  auto onLine = [&](int line) { return run.t.CellAt(51, 4 + line).ch == kMarker; };
  run.Key(keys::kUp, [&] { return onLine(3); });
  run.KeyThenText(keys::kDel, "The default printer cannot be deleted:");
  EXPECT_FALSE(run.t.ScreenContains("Delete Entry?"));
  run.Key(keys::kUp, [&] { return onLine(2) && !run.t.ScreenContains("cannot be deleted"); });

  run.KeyThenText(keys::kDel, "Delete Entry?");
  EXPECT_EQ(run.t.CellAt(29, 16).bg, 1);  // No is the current choice
  EXPECT_EQ(run.t.CellAt(19, 16).bg, 4);
  run.Key(keys::kEnter, [&] { return !run.t.ScreenContains("Delete Entry?"); });
  EXPECT_EQ(run.Cells(53, 6, 5), "Bravo");
  run.KeyThenText(keys::kDel, "Delete Entry?");
  run.Key("y", [&] { return run.Cells(53, 6, 7) == "Charlie"; });
  EXPECT_EQ(run.Cells(53, 5, 5), "Alpha");
  EXPECT_EQ(run.Cells(53, 7, 5), "     ");
  run.Esc();
  ASSERT_TRUE(run.t.WaitFor([&] { return !run.t.ScreenContains(kListPanel); }, kTimeoutMs));
  EXPECT_EQ(run.Cells(25, 7, 20), Pad("Charlie"));
  run.EndAndWait();
  // Charlie, the default, is record 3 now.
  EXPECT_EQ(ReadFile(run.File("movie.cfg")), tools::ConfigFileBytes({alpha, charlie}, 3));
  EXPECT_EQ(ReadFile(run.File("fbprint.cfg")), ExportOf(Pad("Charlie"), "62", "2",
                                                        {"", "",
                                                         "\x1b"
                                                         "E",
                                                         "", "", ""}));
  EXPECT_FALSE(fs::exists(run.File("temp.fil")));
}

// A delete that fails says so in a box at once, the failure and then the
// system's reason, and the list comes back as the file now is; the whole
// line follows on standard error when setup ends.
TEST(SetupConfigEndToEnd, AFailedDeleteSaysWhyInABoxAtOnce) {
  using tools::MakePrinter;
  const auto alpha = MakePrinter("Alpha", 60, catalogue::kLpt1);
  const auto bravo = MakePrinter("Bravo", 61, catalogue::kLpt2);
  const auto charlie = MakePrinter("Charlie", 62, catalogue::kGeneric);
  struct Case {
    std::string failing;
    std::vector<std::string> box;  // rows 9 on, from column 17
    std::string secondLine;        // the list's second name afterwards
    std::string line;              // in the line on standard error
  };
  const Case cases[] = {
      {"rename",
       {"Printer Not", "Deleted:", "", "Read-only file", "system"},
       "Bravo",
       ": Read-only file system"},
      {"folder-sync",
       {"Printer Deleted,", "May Not Be On", "Disk Yet:", "", "Input/output", "error"},
       "Charlie",
       "the new file is in place but may not be on disk yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    SetupRun run;
    WriteFile(run.File("movie.cfg"), tools::ConfigFileBytes({alpha, bravo, charlie}, 4));
    e2e::StartOptions options;
    options.env = {std::string("LD_PRELOAD=") + FB_FAILING_REPLACE,
                   "FB_FAILING_REPLACE=" + c.failing};
    run.StartOnCatalogue(options);
    run.KeyThenText(keys::kEnter, kListPanel);
    auto onLine = [&](int line) { return run.t.CellAt(51, 4 + line).ch == kMarker; };
    run.Key(keys::kUp, [&] { return onLine(3); });
    run.Key(keys::kUp, [&] { return onLine(2); });
    run.KeyThenText(keys::kDel, "Delete Entry?");
    run.KeyThenText("y", c.box.front());
    for (size_t i = 0; i < c.box.size(); ++i) {
      const std::string& text = c.box[i];
      const int row = 9 + static_cast<int>(i);
      ASSERT_LE(text.size(), 17u);
      EXPECT_EQ(run.Cells(17, row, 17), text + std::string(17 - text.size(), ' ')) << row;
    }
    EXPECT_EQ(run.t.CellAt(17, 9).bg, 4) << "on the box's red";
    run.Key("x", [&] { return !run.t.ScreenContains(c.box.front()); });
    EXPECT_EQ(run.Cells(53, 6, 7), Pad(c.secondLine).substr(0, 7));
    run.Esc();
    ASSERT_TRUE(run.t.WaitFor([&] { return !run.t.ScreenContains(kListPanel); }, kTimeoutMs));
    run.EndAndWait();
    EXPECT_NE(run.t.Output().find(c.line), std::string::npos) << run.t.Output();
  }
}

// Damaged files, made here: every run ends normally or through the disk-error
// dialog, and nothing reads or writes outside a field (the binary runs under
// the sanitizers in CI, which would say so on the terminal).
TEST(SetupConfigEndToEnd, DamagedCatalogues) {
  const Bytes good = tools::ConfigFileBytes(
      {tools::MakePrinter("One", 66, catalogue::kLpt1, {{3, catalogue::kAscii, {'B'}}}),
       tools::MakePrinter("Two", 60, catalogue::kLpt2)});
  struct Damage {
    const char* name;
    Bytes file;
    bool read_error;  // the default printer cannot be read
  };
  std::vector<Damage> cases;
  {
    Bytes b = good;
    for (size_t at : {4u, 25u, 94u, 115u}) b[162 + at] = 255;
    for (size_t r = 2; r <= 3; ++r) {
      for (size_t at : {0u, 31u, 52u, 73u, 94u, 116u, 137u}) b[r * 162 + at] = 255;
    }
    cases.push_back({"length bytes beyond their fields", b, false});
  }
  {
    Bytes b = good;
    b[162 + 46] = 9;
    cases.push_back({"default printer outside the file", b, true});
  }
  {
    Bytes b = good;
    b.insert(b.end(), 100, 0xEE);
    cases.push_back({"a partial record at the end", b, false});
  }
  cases.push_back({"only the record-file frame", Bytes(good.begin(), good.begin() + 162), false});
  {
    Bytes b = good;
    b[2 * 162 + 25] = 0;   // a code without notation
    b[2 * 162 + 115] = 7;  // a port that names none
    cases.push_back({"values that name nothing", b, false});
  }

  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    SetupRun run;
    WriteFile(run.File("movie.cfg"), d.file);
    run.Start();
    if (d.read_error) {
      ASSERT_TRUE(run.t.WaitForText("Disk read error", kTimeoutMs)) << run.t.ScreenText();
      run.t.WaitQuiet(100);
      run.t.Send("a");
      ASSERT_TRUE(run.t.WaitExit(kTimeoutMs));
      EXPECT_EQ(run.t.ExitCode(), 0);
      EXPECT_TRUE(run.t.ScreenContains("Program execution halted due to a disk error."));
      EXPECT_EQ(ReadFile(run.File("movie.cfg")), d.file);
      EXPECT_FALSE(fs::exists(run.File("fbprint.cfg")));
      continue;
    }
    ASSERT_TRUE(run.t.WaitForText(kSetUpScreen, kTimeoutMs)) << run.t.ScreenText();
    run.t.WaitQuiet(100);
    // Through the list and the editor and back.
    run.ToMenuItem(3);
    run.KeyThenText(keys::kEnter, kListPanel);
    run.KeyThenText(keys::kEnter, kEditorScreen);
    for (int row : {14, 15, 17, 18}) run.ToField(keys::kDown, row);
    run.Esc();  // a code field in Ascii takes Esc as a character: it does not leave
    run.ToField(keys::kUp, 17);
    run.ToField(keys::kUp, 15);
    run.Esc();
    if (run.t.ScreenContains("Control Codes")) run.t.Send("n");
    ASSERT_TRUE(run.t.WaitForText(kSetUpScreen, kTimeoutMs)) << run.t.ScreenText();
    run.t.WaitQuiet(100);
    run.EndAndWait();
    const Bytes out = ReadFile(run.File("fbprint.cfg"));
    EXPECT_GE(out.size(), 35u);
    EXPECT_FALSE(fs::exists(run.File("temp.fil")));
  }
}

}  // namespace

namespace {

// An xterm's bracketed paste of text.
std::string Pasted(std::string_view text) {
  return "\x1b[200~" + std::string(text) + "\x1b[201~";
}

Bytes Printer3Name(const Bytes& cfg) {
  if (cfg.size() < 4 * 162) return {};
  return Bytes(cfg.begin() + 3 * 162 + 1, cfg.begin() + 3 * 162 + 21);
}

// Whether the raw samples SDL's disk driver wrote hold any sound.
bool HeardSomething(const fs::path& raw) {
  const Bytes samples = ReadFile(raw);
  return std::any_of(samples.begin(), samples.end(), [](uint8_t b) { return b != 0; });
}

TEST(SetupConfigEndToEnd, PastedAndAccentedTextInThePrinterName) {
  SetupRun run;
  const fs::path audio = run.File("speaker.raw");
  run.StartAddingAPrinter(audio);

  // A paste arrives as one burst; every letter of it is typed.
  run.Key(Pasted("Functions"), [&] { return run.Cells(30, 13, 9) == "Functions"; });
  // Typed letters of code page 437: é is 82h, ß E1h.
  const struct {
    std::string_view utf8;
    char byte;
  } typed[] = {{" ", ' '},           {"C", 'C'}, {"a", 'a'},          {"f", 'f'},
               {"\xc3\xa9", '\x82'}, {" ", ' '}, {"\xc3\x9f", '\xe1'}};
  int col = 39;
  for (const auto& k : typed) {
    run.Key(k.utf8, [&] { return run.Cells(col, 13, 1) == std::string(1, k.byte); });
    ++col;
  }
  ASSERT_EQ(run.Cells(30, 13, 20), Pad("Functions Caf\x82 \xe1"));
  EXPECT_EQ(run.t.CellAt(43, 13).ch, U'\u00e9');
  EXPECT_EQ(run.t.CellAt(45, 13).ch, U'\u00df');
  EXPECT_FALSE(HeardSomething(audio));
  // An emoji has no code: refused with the beep, nothing stored.
  run.t.Send("\xf0\x9f\x98\x80");
  ASSERT_TRUE(run.t.WaitFor([&] { return HeardSomething(audio); }, kTimeoutMs));
  run.t.WaitQuiet(300);
  EXPECT_EQ(run.Cells(30, 13, 20), Pad("Functions Caf\x82 \xe1"));
  EXPECT_EQ(run.CurrentFieldRow(), 13);

  // Line ends and Esc in pasted text are dropped, not taken as Enter or Esc.
  run.ToField(keys::kDown, 14);
  run.Key(Pasted("7\r\n\x1b\t2"), [&] { return run.Cells(30, 14, 2) == "72"; });
  run.t.WaitQuiet(200);
  EXPECT_EQ(run.CurrentFieldRow(), 14);
  EXPECT_FALSE(run.t.ScreenContains("Save Printer"));

  run.Esc();
  ASSERT_TRUE(run.t.WaitForText("Save Printer", kTimeoutMs)) << run.t.ScreenText();
  run.t.WaitQuiet(100);
  run.KeyThenText("y", kSetUpScreen);
  run.EndAndWait();
  const Bytes cfg = ReadFile(run.File("movie.cfg"));
  EXPECT_EQ(Printer3Name(cfg), ToBytes(Pad("Functions Caf\x82 \xe1")));
}

// A terminal hands over in one read what a fast typist, a remote session or a
// script typed: every key of it is typed, none skipped as typed ahead.
TEST(SetupConfigEndToEnd, KeysThatArriveTogetherAreEachTyped) {
  SetupRun run;
  run.StartAddingAPrinter();
  run.Key("Wide 24-pin", [&] { return run.Cells(30, 13, 11) == "Wide 24-pin"; });
  run.ToField(keys::kDown, 14);
  run.Key("72", [&] { return run.Cells(30, 14, 3) == "72 "; });
  run.t.WaitQuiet(100);
  EXPECT_EQ(run.Cells(30, 13, 20), Pad("Wide 24-pin"));
  run.Esc();
  ASSERT_TRUE(run.t.WaitForText("Save Printer", kTimeoutMs)) << run.t.ScreenText();
  run.t.WaitQuiet(100);
  run.KeyThenText("y", kSetUpScreen);
  // Back on Add New Printer: Up and Enter together open Select Printer.
  ASSERT_EQ(run.HighlightedItem(), 2);
  run.KeyThenText(std::string(keys::kUp) + std::string(keys::kEnter), kListPanel);
  run.Esc();
  run.t.WaitFor([&] { return !run.t.ScreenContains(kListPanel); }, kTimeoutMs);
  run.EndAndWait();
  const catalogue::RecordBytes widePrinter =
      catalogue::EncodePrinterRecord(tools::MakePrinter("Wide 24-pin", 72, catalogue::kLpt1));
  const Bytes cfg = ReadFile(run.File("movie.cfg"));
  ASSERT_EQ(cfg.size(), 4u * 162);
  EXPECT_EQ(Bytes(cfg.begin() + 3 * 162, cfg.end()), Bytes(widePrinter.begin(), widePrinter.end()));
}

// Seconds of sound in what SDL's disk driver wrote: 16-bit mono at 48 kHz.
double SecondsHeard(const fs::path& raw) {
  const Bytes bytes = ReadFile(raw);
  size_t sounding = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sounding += (bytes[i] | bytes[i + 1]) != 0;
  return static_cast<double>(sounding) / 48000;
}

// A paste longer than its field fills the field and the rest is dropped with
// the one beep (190 ms), also when the paste comes in several reads: typing
// goes on at once, not after a beep per character.
TEST(SetupConfigEndToEnd, APasteLongerThanTheFieldIsCutWithOneBeep) {
  SetupRun run;
  const fs::path audio = run.File("speaker.raw");
  run.StartAddingAPrinter(audio);
  std::string text;
  while (text.size() < 40000) text += "Paste" + std::to_string(text.size()) + " ";
  run.t.Send(Pasted(text));
  run.t.Send(keys::kDown);
  // A beep for each character that does not fit would take two hours.
  ASSERT_TRUE(run.t.WaitFor([&] { return run.CurrentFieldRow() == 14; }, kTimeoutMs))
      << run.t.ScreenText();
  EXPECT_EQ(run.Cells(30, 13, 20), text.substr(0, 20));
  // The lines field is three wide: the same there.
  run.t.Send(Pasted("123456789"));
  run.t.Send(keys::kDown);
  ASSERT_TRUE(run.t.WaitFor([&] { return run.CurrentFieldRow() == 15; }, kTimeoutMs))
      << run.t.ScreenText();
  EXPECT_EQ(run.Cells(30, 14, 3), "123");
  run.Esc();
  ASSERT_TRUE(run.t.WaitForText("Save Printer", kTimeoutMs)) << run.t.ScreenText();
  run.t.WaitQuiet(100);
  run.KeyThenText("n", kSetUpScreen);
  run.EndAndWait();
  // Two beeps of 190 ms, and the menu's clicks of a millisecond each.
  EXPECT_NEAR(SecondsHeard(audio), 0.38, 0.08);
}

// Control characters of a code are code page 437 glyphs in their cells: they
// neither move the cursor nor spill into the row below, before and after the
// code is saved and opened again.
TEST(SetupConfigEndToEnd, ControlBytesOfACodeShowAsGlyphsInTheirCells) {
  SetupRun run;
  WriteFile(run.File("movie.cfg"),
            tools::ConfigFileBytes({tools::MakePrinter("Default Printer", 66, catalogue::kLpt1)}));
  run.StartOnCatalogue();
  run.ToMenuItem(3);
  run.KeyThenText(keys::kEnter, kListPanel);
  run.KeyThenText(keys::kEnter, kEditorScreen);
  for (int row : {14, 15, 17}) run.ToField(keys::kDown, row);
  const std::string row18 = run.t.RowText(18);
  run.Key(kF2, [&] { return run.Cells(57, 17, 7) == "Numeric"; });
  run.TypeAt("13 10 255 0 127", 30, 17);
  run.Key(kF2, [&] { return run.Cells(57, 17, 7) == "Hex    "; });
  EXPECT_EQ(run.Cells(30, 17, 15), "0D 0A FF 00 7F ");
  const std::string glyphs = "\r\n\xff \x7f" + std::string(15, ' ');
  run.Key(kF2, [&] { return run.Cells(57, 17, 7) == "Ascii  "; });
  run.t.WaitQuiet(100);
  EXPECT_EQ(run.Cells(30, 17, 20), glyphs);
  EXPECT_EQ(run.t.RowText(18), row18);
  run.ToField(keys::kUp, 15);
  EXPECT_EQ(run.Cells(30, 17, 20), glyphs);
  EXPECT_EQ(run.t.RowText(18), row18);
  run.Esc();
  ASSERT_TRUE(run.t.WaitForText("Control Codes", kTimeoutMs)) << run.t.ScreenText();
  run.t.WaitQuiet(100);
  run.KeyThenText("y", kSetUpScreen);

  run.ToMenuItem(3);
  run.KeyThenText(keys::kEnter, kListPanel);
  run.KeyThenText(keys::kEnter, kEditorScreen);
  run.t.WaitQuiet(100);
  EXPECT_EQ(run.Cells(30, 17, 20), glyphs);
  EXPECT_EQ(run.Cells(57, 17, 7), "Ascii  ");
  EXPECT_EQ(run.t.RowText(18), row18);
  run.Esc();
  run.t.WaitFor([&] { return run.t.ScreenContains(kSetUpScreen); }, kTimeoutMs);
  run.t.WaitQuiet(100);
  run.EndAndWait();
  EXPECT_EQ(ReadFile(run.File("fbprint.cfg")),
            ExportOf(Pad("Default Printer"), "66", "0",
                     {std::string("\r\n\xff\0\x7f", 5), "", "", "", "", ""}));
}

// Told to end from outside while it waits (SIGTERM, SIGHUP, quitting from the
// too-small notice), setup keeps what the user chose as Exit Config would: the
// printer chosen in Select Printer is the header's default and the export,
// changes not saved in the printer editor are dropped, the list's index goes
// and the terminal is restored; then it ends as the signal would. A second
// signal during that shutdown changes nothing.
TEST(SetupConfigEndToEnd, EndsFromOutsideKeepWhatWasChosen) {
  using tools::MakePrinter;
  const auto alpha = MakePrinter("Alpha", 60, catalogue::kLpt1);
  const auto bravo = MakePrinter("Bravo", 61, catalogue::kLpt2, {{1, catalogue::kHex, {27, 69}}});
  enum class Way { kSignal, kTwoSignals, kNotice };
  struct Case {
    const char* what;
    Way way;
    int signal;
    bool in_editor;
  };
  const Case cases[] = {
      {"SIGTERM in Select Printer", Way::kSignal, SIGTERM, false},
      {"two SIGTERMs back to back", Way::kTwoSignals, SIGTERM, false},
      {"SIGHUP in Select Printer", Way::kSignal, SIGHUP, false},
      {"q on the size notice over Select Printer", Way::kNotice, 0, false},
      {"SIGTERM in the printer editor, a name typed", Way::kSignal, SIGTERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupRun run;
    WriteFile(run.File("movie.cfg"), tools::ConfigFileBytes({alpha, bravo}));
    run.StartOnCatalogue();
    run.KeyThenText(keys::kEnter, kListPanel);
    run.Key(keys::kDown, [&] { return run.t.CellAt(51, 6).ch == kMarker; });
    run.Key(keys::kEnter, [&] { return run.Cells(25, 7, 20) == Pad("Bravo"); });
    if (c.in_editor) {
      run.ToMenuItem(3);
      run.KeyThenText(keys::kEnter, kListPanel);
      run.KeyThenText(keys::kEnter, kEditorScreen);
      run.TypeAt("Zulu", 30, 13);
    } else {
      run.KeyThenText(keys::kEnter, kListPanel);
    }
    ASSERT_TRUE(fs::exists(run.File("temp.fil")));
    size_t asked = 0;
    if (c.way == Way::kNotice) {
      run.t.Resize(80, 24);
      ASSERT_TRUE(run.t.WaitForText("Esc, Ctrl-C or q ends the program.", kTimeoutMs))
          << run.t.ScreenText();
      run.t.WaitQuiet(100);
      asked = run.t.Output().size();
      run.t.Send("q");
    } else {
      run.t.WaitQuiet(100);
      asked = run.t.Output().size();
      run.t.Signal(c.signal);
      if (c.way == Way::kTwoSignals) run.t.Signal(c.signal);
    }
    ASSERT_TRUE(run.t.WaitExit(kTimeoutMs)) << run.t.ScreenText();
    EXPECT_EQ(run.t.ExitSignal(), c.signal);
    if (c.way == Way::kNotice) EXPECT_EQ(run.t.ExitCode(), 0);
    EXPECT_EQ(WithoutModeChanges(run.t.Output().substr(asked)), "")
        << "drawn on the way out, after the end was asked for";
    EXPECT_EQ(run.t.RestoreProblems(), "");
    EXPECT_EQ(run.t.Output().find("Sanitizer"), std::string::npos) << run.t.Output();
    EXPECT_FALSE(fs::exists(run.File("temp.fil")));
    EXPECT_EQ(ReadFile(run.File("movie.cfg")), tools::ConfigFileBytes({alpha, bravo}, 3));
    EXPECT_EQ(ReadFile(run.File("fbprint.cfg")), ExportOf(Pad("Bravo"), "61", "1",
                                                          {"\x1b"
                                                           "E",
                                                           "", "", "", "", ""}));
  }
}

// Before the opening has ended (the question about a missing movie.cfg) a
// signal ends the run with no file written; under nohup SIGHUP stays ignored.
TEST(SetupConfigEndToEnd, EndsFromOutsideWriteNothingBeforeTheOpeningEnds) {
  {
    SetupRun run;
    run.Start();
    ASSERT_TRUE(run.t.WaitForText("MOVIE.CFG MISSING", kTimeoutMs)) << run.t.ScreenText();
    run.t.WaitQuiet(100);
    run.t.Signal(SIGTERM);
    ASSERT_TRUE(run.t.WaitExit(kTimeoutMs)) << run.t.ScreenText();
    EXPECT_EQ(run.t.ExitSignal(), SIGTERM);
    EXPECT_EQ(run.t.RestoreProblems(), "");
    for (const char* name : {"movie.cfg", "fbprint.cfg", "temp.fil"}) {
      EXPECT_FALSE(fs::exists(run.File(name))) << name;
    }
  }
  {
    SCOPED_TRACE("SIGHUP ignored from the start, as under nohup");
    SetupRun run;
    const Bytes cfg =
        tools::ConfigFileBytes({tools::MakePrinter("Default Printer", 66, catalogue::kLpt1)});
    WriteFile(run.File("movie.cfg"), cfg);
    // An ignored signal is ignored in the program started meanwhile too.
    void (*before)(int) = signal(SIGHUP, SIG_IGN);
    run.StartOnCatalogue();
    signal(SIGHUP, before);
    run.t.Signal(SIGHUP);
    run.t.WaitQuiet(300);
    EXPECT_FALSE(run.t.Exited());
    EXPECT_FALSE(fs::exists(run.File("fbprint.cfg")));
    run.KeyThenText(keys::kEnter, kListPanel);
    run.Esc();
    ASSERT_TRUE(run.t.WaitFor([&] { return !run.t.ScreenContains(kListPanel); }, kTimeoutMs));
    run.EndAndWait();
    EXPECT_TRUE(fs::exists(run.File("fbprint.cfg")));
  }
}

// A terminal smaller than the screen: asked to grow; the notice names its way
// out, and that way ends the program before any file is made.
TEST(SetupConfigEndToEnd, TooSmallTerminalAsksToGrowAndCanBeLeft) {
  for (std::string_view key : {"\x1b", "q", "\x03"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    SetupRun run;
    run.Start({.cols = 80, .rows = 24});
    ASSERT_TRUE(run.t.WaitForText("Esc, Ctrl-C or q ends the program.", kTimeoutMs))
        << run.t.ScreenText();
    EXPECT_TRUE(run.t.ScreenContains("The terminal is 80 x 24."));
    EXPECT_NE(run.t.Output().find("\x1b[8;25;80t"), std::string::npos);
    run.t.WaitQuiet(100);
    run.t.Send(key);
    ASSERT_TRUE(run.t.WaitExit(kTimeoutMs)) << run.t.ScreenText();
    EXPECT_EQ(run.t.ExitCode(), 0);
    EXPECT_EQ(run.t.RestoreProblems(), "");
    for (const char* name : {"movie.cfg", "fbprint.cfg", "temp.fil"}) {
      EXPECT_FALSE(fs::exists(run.File(name))) << name;
    }
  }
}

TEST(SetupConfigEndToEnd, LargerTerminalShowsBlackBeyondTheScreen) {
  SetupRun run;
  WriteFile(run.File("movie.cfg"),
            tools::ConfigFileBytes({tools::MakePrinter("Default Printer", 66, catalogue::kLpt1)}));
  run.StartOnCatalogue({.cols = 100, .rows = 30});
  for (auto [col, row] : {std::pair{81, 1}, {100, 12}, {1, 26}, {50, 28}, {100, 30}}) {
    EXPECT_EQ(run.t.CellAt(col, row).bg, 0) << col << "," << row;
  }
  // And again after the terminal grows.
  run.t.Resize(110, 32);
  ASSERT_TRUE(run.t.WaitFor([&] { return run.t.CellAt(110, 32).bg == 0; }, kTimeoutMs));
  EXPECT_EQ(run.t.CellAt(105, 5).bg, 0);
  EXPECT_TRUE(run.t.ScreenContains(kSetUpScreen));
  run.EndAndWait();
}

}  // namespace
