// setup's modes for scripts, run as a script runs them: the real binary with
// no terminal and standard input /dev/null; its output, exit status and files
// checked, and its writes compared with what a real interactive run leaves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/e2e/setup_session.h"
#include "tools/catalogue_writer.h"

namespace {

namespace fs = std::filesystem;
using e2e::CatalogueFolder;
using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string>;

// Ten seconds for each run of setup and each wait on the terminal, unless a test passes a longer
// limit.
constexpr int kTimeoutMs = 10000;
constexpr uint8_t kEsc = 27;
// Names are stored in code page 437, so this single byte is how é sits in movie.cfg and
// fbprint.cfg; --list and JSON print it as UTF-8.
constexpr char kEAcute = '\x82';  // é in code page 437

std::string Read(const fs::path& file) {
  // Binary mode keeps CR LF and bytes above 127 exactly as stored, so exports compare byte for
  // byte.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& file, const Bytes& bytes) {
  // Creates or truncates the file, then writes the bytes exactly as given.
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Every file of the folder but the program, with its bytes.
std::map<std::string, std::string> Snapshot(const CatalogueFolder& folder) {
  // The map is sorted, so two snapshots are equal only when the same names hold the same bytes,
  // whatever order the folder lists them in. Names are compared with their letter case, so
  // FBPRINT.CFG and fbprint.cfg count as different files.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder.Path())) {
    // The program is skipped, so the comparison covers only the catalogue and what setup writes
    // beside it.
    if (e.path() == folder.Program()) continue;
    files[e.path().filename()] = Read(e.path());
  }
  return files;
}

// Records 2 to 5; two printers share a name; the default is record 3.
Bytes Catalogue() {
  using tools::MakePrinter;
  // ConfigFileBytes takes the printers in record order from 2 and the default's record number.
  // Each code is given as its number 1 to 6 (1 Before Report, 3 Start Bold, 6 End Underline, going
  // by --list), its notation and its bytes.
  return tools::ConfigFileBytes(
      {MakePrinter("Twin", 66, catalogue::kLpt1, {{3, catalogue::kNumeric, {kEsc, 'E'}}}),
       MakePrinter(std::string("Caf") + kEAcute + " \\ Laser", 60, catalogue::kLpt2,
                   {{1, catalogue::kAscii, {kEsc, 'E'}}, {6, catalogue::kHex, {0x1B, 0x2D, 0x00}}}),
       MakePrinter("Twin", 72, catalogue::kGeneric), MakePrinter("Text Only", 0, catalogue::kLpt1)},
      3);
}

e2e::Detached RunSetup(const CatalogueFolder& folder, std::vector<std::string> args,
                       const std::vector<std::string>& env = {}, int timeoutMs = kTimeoutMs) {
  // Runs setup without a terminal from the catalogue folder, so movie.cfg is found there.
  // Environment entries a test passes are added after the FLICKBINDER_DIR entry.
  e2e::StartOptions o;
  o.args = std::move(args);
  o.cwd = folder.Path();
  o.env = {"FLICKBINDER_DIR"};
  o.env.insert(o.env.end(), env.begin(), env.end());
  return e2e::RunWithoutTerminal(folder.Program(), o, timeoutMs);
}

void Key(e2e::Terminal& t, std::string_view key, std::string_view then_shown) {
  // Waits for text the key brings up, then for 60 ms of quiet, so the screen has settled before
  // the next key is sent.
  t.Send(key);
  ASSERT_TRUE(t.WaitForText(then_shown, kTimeoutMs)) << t.ScreenText();
  t.WaitQuiet(60);
}

void Leave(e2e::Terminal& t) {
  // Esc from the main screen must end the run with exit code 0 within the timeout.
  t.Send(e2e::keys::kEsc);
  ASSERT_TRUE(t.WaitExit(kTimeoutMs)) << t.ScreenText();
  EXPECT_EQ(t.ExitCode(), 0);
}

// What an interactive run leaves when it is left at once with Esc.
std::map<std::string, std::string> AfterInteractiveEsc(const Bytes& catalogue) {
  // A fresh folder on each call, so the reference is never disturbed by what a test did in its own
  // folder.
  CatalogueFolder folder(FB_SETUP_BINARY);
  Write(fs::path(folder.Path()) / "movie.cfg", catalogue);
  e2e::Terminal t;
  std::string failure;
  EXPECT_TRUE(e2e::StartSetup(t, folder, {}, &failure)) << failure;
  // Esc at once: the snapshot is what an interactive run writes on its way out, the standard the
  // batch modes are held to.
  t.Send(e2e::keys::kEsc);
  EXPECT_TRUE(t.WaitExit(kTimeoutMs));
  EXPECT_EQ(t.ExitCode(), 0);
  return Snapshot(folder);
}

class SetupBatch : public testing::Test {
 protected:
  // Every test starts from Catalogue() in movie.cfg, with default record 3. Tests that change the
  // file write it again for each case.
  void SetUp() override { Write(Path("movie.cfg"), Catalogue()); }
  fs::path Path(const std::string& name) const { return fs::path(folder.Path()) / name; }
  CatalogueFolder folder{FB_SETUP_BINARY};
};

TEST_F(SetupBatch, ListShowsEveryPrinterAsLinesAndAsJsonAndWritesNothing) {
  // Taken before any run, so the final check shows that --list and --list --json neither created
  // nor changed a file.
  const auto before = Snapshot(folder);
  const e2e::Detached lines = RunSetup(folder, {"--list"});
  EXPECT_EQ(lines.exit_code, 0) << lines.err;
  EXPECT_EQ(lines.err, "");
  // Each line holds the record, * for the default or - otherwise, the name, lines per page, port,
  // then six LABEL=NOTATION:TEXT fields, all tab-separated. é is printed in UTF-8, a stored
  // backslash is doubled, and ESC in Ascii text is written as \x1B.
  EXPECT_EQ(lines.out,
            "2\t-\tTwin\t66\tLpt1\tBefore Report=Ascii:\tAfter Report=Ascii:\t"
            "Start Bold=Numeric:27 69\tEnd Bold=Ascii:\tStart Underline=Ascii:\t"
            "End Underline=Ascii:\n"
            "3\t*\tCafé \\\\ Laser\t60\tLpt2\tBefore Report=Ascii:\\x1BE\tAfter Report=Ascii:\t"
            "Start Bold=Ascii:\tEnd Bold=Ascii:\tStart Underline=Ascii:\t"
            "End Underline=Hex:1B 2D 00\n"
            "4\t-\tTwin\t72\tGeneric\tBefore Report=Ascii:\tAfter Report=Ascii:\t"
            "Start Bold=Ascii:\tEnd Bold=Ascii:\tStart Underline=Ascii:\tEnd Underline=Ascii:\n"
            "5\t-\tText Only\t0\tLpt1\tBefore Report=Ascii:\tAfter Report=Ascii:\t"
            "Start Bold=Ascii:\tEnd Bold=Ascii:\tStart Underline=Ascii:\tEnd Underline=Ascii:\n");

  const e2e::Detached json = RunSetup(folder, {"--list", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  ASSERT_TRUE(nlohmann::json::accept(json.out)) << json.out;
  const nlohmann::json listed = nlohmann::json::parse(json.out);
  ASSERT_TRUE(listed.is_array());
  ASSERT_EQ(listed.size(), 4u) << json.out;
  // Fills in the six codes in their fixed order, using an empty Ascii code with no bytes for each
  // one the case does not give.
  auto codes = [](std::map<std::string, nlohmann::json> set) {
    nlohmann::json all = nlohmann::json::array();
    for (const char* code : {"Before Report", "After Report", "Start Bold", "End Bold",
                             "Start Underline", "End Underline"}) {
      const auto it = set.find(code);
      all.push_back(it != set.end() ? it->second
                                    : nlohmann::json{{"code", code},
                                                     {"notation", "Ascii"},
                                                     {"text", ""},
                                                     {"bytes", nlohmann::json::array()}});
    }
    return all;
  };
  auto printer = [](int record, std::string name, bool isDefault, int lines, std::string port,
                    nlohmann::json codeList) {
    return nlohmann::json{{"record", record},      {"name", name}, {"default", isDefault},
                          {"linesPerPage", lines}, {"port", port}, {"codes", codeList}};
  };
  const nlohmann::json bold = {
      {"code", "Start Bold"}, {"notation", "Numeric"}, {"text", "27 69"}, {"bytes", {27, 69}}};
  // Ascii text in JSON holds the raw ESC byte, while the line form shows it as \x1B.
  const nlohmann::json before_report = {{"code", "Before Report"},
                                        {"notation", "Ascii"},
                                        {"text",
                                         "\x1B"
                                         "E"},
                                        {"bytes", {27, 69}}};
  const nlohmann::json end_underline = {
      {"code", "End Underline"}, {"notation", "Hex"}, {"text", "1B 2D 00"}, {"bytes", {27, 45, 0}}};
  EXPECT_EQ(listed[0], printer(2, "Twin", false, 66, "Lpt1", codes({{"Start Bold", bold}})));
  // In JSON the name is decoded to a single backslash, unlike the doubled one of the line form.
  EXPECT_EQ(listed[1],
            printer(3, "Café \\ Laser", true, 60, "Lpt2",
                    codes({{"Before Report", before_report}, {"End Underline", end_underline}})));
  EXPECT_EQ(listed[2], printer(4, "Twin", false, 72, "Generic", codes({})));
  EXPECT_EQ(listed[3], printer(5, "Text Only", false, 0, "Lpt1", codes({})));
  EXPECT_EQ(Snapshot(folder), before);  // no temp.fil, no export
}

TEST_F(SetupBatch, ExportIsWhatAnInteractiveRunWritesWherever_ItGoes) {
  const auto interactive = AfterInteractiveEsc(Catalogue());
  const std::string expected = interactive.at("fbprint.cfg");
  // 12 bytes of name with é as one byte, padded to 20, then CR LF make 22 bytes. So the
  // interactive export starts with the default printer, record 3.
  ASSERT_EQ(expected.substr(0, 22), "Caf\x82 \\ Laser        \r\n");

  const auto before = Snapshot(folder);
  // The - target sends the export to standard output, byte for byte as the interactive run writes
  // its file.
  const e2e::Detached out = RunSetup(folder, {"--export", "-"});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  EXPECT_EQ(out.out, expected);
  const e2e::Detached file = RunSetup(folder, {"--export", "elsewhere.cfg"});
  EXPECT_EQ(file.exit_code, 0) << file.err;
  EXPECT_EQ(Read(Path("elsewhere.cfg")), expected);
  fs::remove(Path("elsewhere.cfg"));
  EXPECT_EQ(Snapshot(folder), before);  // both only read the catalogue

  // With no target the export goes to fbprint.cfg beside the catalogue, and the folder then ends
  // as the interactive run left its own.
  const e2e::Detached own = RunSetup(folder, {"--export"});
  EXPECT_EQ(own.exit_code, 0) << own.err;
  EXPECT_EQ(own.out + own.err, "");
  EXPECT_EQ(Snapshot(folder), interactive);  // movie.cfg too, byte for byte
}

// A file the user names is written as named, and nothing else: not a file
// whose name differs in letter case, not what a link at the temporary name
// points to.
TEST_F(SetupBatch, ExportToAFileWritesThatFileAndNothingElse) {
  const std::string expected = RunSetup(folder, {"--export", "-"}).out;
  ASSERT_FALSE(expected.empty());
  // The same letters as Notes.txt in another case. A separate Notes.txt must be made beside it,
  // not this file overwritten.
  Write(Path("NOTES.TXT"), {'m', 'i', 'n', 'e'});
  Write(Path("letter.doc"), {'d', 'e', 'a', 'r'});
  // A link at Notes.txt's temporary name, pointing at another user file that must stay as it was.
  fs::create_symlink("letter.doc", Path("Notes.txt.partial"));
  const e2e::Detached run = RunSetup(folder, {"--export", "Notes.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(Read(Path("Notes.txt")), expected);
  EXPECT_EQ(Read(Path("NOTES.TXT")), "mine");
  EXPECT_EQ(Read(Path("letter.doc")), "dear");
  EXPECT_TRUE(fs::is_symlink(Path("Notes.txt.partial")));
  EXPECT_FALSE(fs::exists(Path("fbprint.cfg")));
  // No temporary file of any name remains, apart from the link the test made itself.
  for (const auto& e : fs::directory_iterator(folder.Path())) {
    const std::string name = e.path().filename();
    if (name != "Notes.txt.partial") EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  }
}

// An export over a file of the user's keeps that file's mode and group; a
// new one gets the usual mode.
TEST_F(SetupBatch, ExportOverAFileKeepsItsModeAndGroup) {
  Write(Path("mine.cfg"), {'o', 'l', 'd'});
  fs::permissions(Path("mine.cfg"), fs::perms::owner_read | fs::perms::owner_write);
  const bool root = geteuid() == 0;
  constexpr gid_t kOtherGroup = 4322;
  // Only root can give a file another group, so the group half of the test runs only as root.
  if (root) ASSERT_EQ(chown(Path("mine.cfg").c_str(), geteuid(), kOtherGroup), 0);
  const e2e::Detached run = RunSetup(folder, {"--export", "mine.cfg"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Read(Path("mine.cfg")).substr(0, 4), "Caf\x82");
  struct stat st {};
  ASSERT_EQ(stat(Path("mine.cfg").c_str(), &st), 0);
  // The 0600 set above survives the export's rewrite of the file.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) EXPECT_EQ(st.st_gid, kOtherGroup);

  const e2e::Detached fresh = RunSetup(folder, {"--export", "new.cfg"});
  EXPECT_EQ(fresh.exit_code, 0) << fresh.err;
  ASSERT_EQ(stat(Path("new.cfg").c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and put straight back.
  const mode_t mask = umask(0);
  umask(mask);
  // A new file gets 0666 less the umask; under umask 022 that is 0644.
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

TEST_F(SetupBatch, ExportOverTheCataloguesOwnFilesIsRefused) {
  Write(Path("temp.fil"), {'i', 'x'});
  fs::create_symlink("movie.cfg", Path("link.cfg"));
  const auto before = Snapshot(folder);
  // The catalogue and temp.fil under other letter cases, through ./ and through a link all count
  // as the catalogue's own files, and each is refused.
  for (const char* target : {"movie.cfg", "MOVIE.CFG", "./Movie.Cfg", "link.cfg", "TEMP.FIL"}) {
    SCOPED_TRACE(target);
    const e2e::Detached run = RunSetup(folder, {"--export", target});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("the export is not written over it"), std::string::npos) << run.err;
    // Exactly one newline: the refusal is a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Snapshot(folder), before);
    // Still a link, so it was neither followed nor replaced.
    EXPECT_TRUE(fs::is_symlink(Path("link.cfg")));
  }
}

TEST_F(SetupBatch, AFolderWhereTheExportGoesIsNamedAsOne) {
  fs::create_directory(Path("fbprint.cfg"));
  fs::create_directory(Path("out.cfg"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export"}, {"--select", "2"}, {"--export", "out.cfg"}}) {
    SCOPED_TRACE(args.back());
    const e2e::Detached run = RunSetup(folder, args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(
        run.err.find(args.size() == 2 && args[0] == "--export" ? "out.cfg is a directory"
                                                               : "fbprint.cfg is a directory"),
        std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(fs::is_directory(Path("fbprint.cfg")));
  }
}

TEST_F(SetupBatch, SelectMakesTheDefaultAsChoosingItInTheListDoes) {
  struct Case {
    std::string argument;
    int16_t record;
    std::string name;
  };
  // Selection by plain name, by name with trailing spaces (which match the stored padding), by a
  // UTF-8 name that maps to the code page 437 byte, and by record number with or without leading
  // zeros.
  for (const Case& c : std::vector<Case>{{"Text Only", 5, "Text Only"},
                                         {"Text Only   ", 5, "Text Only"},
                                         {"Café \\ Laser", 3, "Caf\x82 \\ Laser"},
                                         {"4", 4, "Twin"},
                                         {"0002", 2, "Twin"}}) {
    SCOPED_TRACE(c.argument);
    // Each case starts again from the catalogue whose default is record 3.
    Write(Path("movie.cfg"), Catalogue());
    const e2e::Detached run = RunSetup(folder, {"--select", c.argument});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    // The same as a catalogue made with that default, left at once with Esc.
    Bytes chosen = Catalogue();
    const Bytes reference = [&] {
      std::vector<catalogue::PrinterRecord> printers;
      // Printer records are 162 bytes from record 2 on. A 972-byte catalogue gives records 2 to 5,
      // which are decoded and rebuilt with c.record as the default.
      for (int16_t r = 2; r * 162 < static_cast<int>(chosen.size()); ++r) {
        printers.push_back(catalogue::DecodePrinterRecord(
            std::span<const uint8_t, 162>(chosen.data() + r * 162, 162)));
      }
      return tools::ConfigFileBytes(printers, c.record);
    }();
    EXPECT_EQ(Snapshot(folder), AfterInteractiveEsc(reference));
    // The export starts with the new default's name, in code page 437.
    EXPECT_EQ(Read(Path("fbprint.cfg")).substr(0, c.name.size()), c.name);
  }

  // An interactive run then shows it as the default printer.
  e2e::Terminal t;
  std::string failure;
  ASSERT_TRUE(e2e::StartSetup(t, folder, {}, &failure)) << failure;
  // The last case made record 2 (Twin) the default. Characters 24 to 43 of row 7 are the columns
  // 25 to 44 the list test reads.
  EXPECT_EQ(t.RowText(7).substr(24, 20), "Twin                ");
  t.Send(e2e::keys::kEsc);
  EXPECT_TRUE(t.WaitExit(kTimeoutMs));
}

// The catalogue less one printer, made whole: later records move up one and
// the default printer's number follows; the file is a new one renamed over
// the old, and nothing else in the folder changes.
TEST_F(SetupBatch, DeleteRemovesOnePrinterAndLeavesASoundFile) {
  using tools::MakePrinter;
  struct Case {
    std::string argument;
    Bytes after;
  };
  const auto twin =
      MakePrinter("Twin", 66, catalogue::kLpt1, {{3, catalogue::kNumeric, {kEsc, 'E'}}});
  const auto cafe =
      MakePrinter(std::string("Caf") + kEAcute + " \\ Laser", 60, catalogue::kLpt2,
                  {{1, catalogue::kAscii, {kEsc, 'E'}}, {6, catalogue::kHex, {0x1B, 0x2D, 0x00}}});
  const auto twin72 = MakePrinter("Twin", 72, catalogue::kGeneric);
  const auto text = MakePrinter("Text Only", 0, catalogue::kLpt1);
  // Deleting record 5 or record 4 leaves record 3 the default. Deleting record 2 moves each later
  // record up one, so the default follows from 3 to 2.
  const std::vector<Case> cases = {
      {"Text Only", tools::ConfigFileBytes({twin, cafe, twin72}, 3)},
      {"4", tools::ConfigFileBytes({twin, cafe, text}, 3)},
      {"02", tools::ConfigFileBytes({cafe, twin72, text}, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Write(Path("movie.cfg"), Catalogue());
    const auto before = Snapshot(folder);
    // The rewritten file must keep the permissions the old one had.
    const auto mode = fs::status(Path("movie.cfg")).permissions();
    const e2e::Detached run = RunSetup(folder, {"--delete", c.argument});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    auto after = before;
    after["movie.cfg"] = std::string(c.after.begin(), c.after.end());
    EXPECT_EQ(Snapshot(folder), after);  // no export, no file left beside it
    EXPECT_EQ(fs::status(Path("movie.cfg")).permissions(), mode);
    // --check must find the rewritten counts and records consistent.
    const e2e::Detached check = RunSetup(folder, {"--check"});
    EXPECT_EQ(check.exit_code, 0) << check.out;
  }
}

TEST_F(SetupBatch, ProblemsAreOneLineAndChangeNothing) {
  Bytes noPrinterAtDefault = Catalogue();
  // The case below reports the default as record 9 after this change, so this header byte holds
  // the default's record. No record 9 exists in this six-record file.
  noPrinterAtDefault[162 + 46] = 9;
  const Bytes whole = Catalogue();
  // Only the first 162-byte record, so there is no header record.
  const Bytes noHeader(whole.begin(), whole.begin() + 162);
  struct Case {
    std::vector<std::string> args;
    std::optional<Bytes> catalogue;  // nullopt: no movie.cfg
    // 1 for a catalogue or data problem, 2 for a command line setup cannot use, as the cases show.
    int exit;
    std::string err;  // a part of the one line
  };
  // Names match with their letter case, so twin finds nothing although two Twin printers exist. A
  // record number too large for any record is echoed as typed. The default printer cannot be
  // deleted, whether named by number or by name.
  const std::vector<Case> cases = {
      {{"--list"}, std::nullopt, 1, "movie.cfg is missing"},
      {{"--check"}, std::nullopt, 1, "movie.cfg is missing"},
      {{"--export", "-"}, std::nullopt, 1, "movie.cfg is missing"},
      {{"--export"}, std::nullopt, 1, "movie.cfg is missing"},
      {{"--select", "Twin"}, std::nullopt, 1, "movie.cfg is missing"},
      {{"--list"}, noHeader, 1, "holds no header record"},
      {{"--export", "-"}, noPrinterAtDefault, 1, "default printer is record 9, which holds no"},
      {{"--export"}, noPrinterAtDefault, 1, "default printer is record 9, which holds no"},
      {{"--select", "Nobody"}, Catalogue(), 1, "no printer is named \"Nobody\""},
      {{"--select", "twin"}, Catalogue(), 1, "no printer is named \"twin\""},
      {{"--select", "Twin"}, Catalogue(), 1, "2 printers are named \"Twin\" (records 2, 4)"},
      {{"--select", "1"}, Catalogue(), 1, "no printer at record 1"},
      {{"--select", "99999999999"}, Catalogue(), 1, "no printer at record 99999999999"},
      {{"--delete", "3"}, Catalogue(), 1, "record 3 is the default printer; select another"},
      {{"--delete", "Café \\ Laser"}, Catalogue(), 1, "record 3 is the default printer"},
      {{"--delete", "Twin"}, Catalogue(), 1, "2 printers are named \"Twin\" (records 2, 4)"},
      {{"--delete", "6"}, Catalogue(), 1, "no printer at record 6"},
      {{"--delete", "Twin"}, std::nullopt, 1, "movie.cfg is missing"},
      {{"--delete"}, Catalogue(), 2, "--delete needs a printer name or record number"},
      {{"--delete", "2", "--select", "4"}, Catalogue(), 2, "cannot be used together"},
      {{"--list", "--check"}, Catalogue(), 2, "--list and --check cannot be used together"},
      {{"--select"}, Catalogue(), 2, "--select needs a printer name or record number"},
      {{"--json"}, Catalogue(), 2, "--json goes with --list"},
      {{"--list", "/COLOR"}, Catalogue(), 2, "--list does not take /COLOR"},
      {{"--lists"}, Catalogue(), 2, "unknown option: --lists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    // movie.cfg is removed before every case and written again only when the case has a catalogue.
    fs::remove(Path("movie.cfg"));
    if (c.catalogue) Write(Path("movie.cfg"), *c.catalogue);
    const auto before = Snapshot(folder);
    const e2e::Detached run = RunSetup(folder, c.args);
    EXPECT_EQ(run.exit_code, c.exit);
    EXPECT_EQ(run.out, "");
    // Every message starts with "setup: ", whatever the exit code.
    EXPECT_EQ(run.err.rfind("setup: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // Only exit-1 messages are held to one line here; usage errors may add more.
    if (c.exit == 1) EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(Snapshot(folder), before);
  }
}

// --list still lists a damaged catalogue, says so in one line and exits 1;
// what a setup at work writes back when it ends (a part record at the end,
// the record counts, the free chain) is no damage to it.
TEST_F(SetupBatch, ListOnADamagedCatalogueListsWarnsAndExits1) {
  const std::string lines = RunSetup(folder, {"--list"}).out;
  ASSERT_NE(lines, "");
  const std::string file = Path("movie.cfg").string();
  // The port values 0, 1 and 2, as the message lists them.
  const std::string port7 = "port byte 7 names none (0 Lpt1, 1 Lpt2, 2 Generic)";
  struct Case {
    std::vector<std::pair<size_t, uint8_t>> bytes;  // offset, value
    size_t extra;                                   // bytes added at the end
    int exit;
    std::string err;
  };
  // Port 7 at record 4 (byte 115 of that record) is one problem. Adding a bad port at record 5
  // plus three stray bytes counts one more problem, so the stray bytes are not counted. Stray
  // bytes alone give exit 0 and no message.
  const Case cases[] = {
      {{{4 * 162 + 115, 7}},
       0,
       1,
       "setup: " + file + " is damaged: record 4, " + port7 + " (see setup --check)\n"},
      {{{4 * 162 + 115, 7}, {5 * 162 + 115, 9}},
       3,
       1,
       "setup: " + file + " is damaged: record 4, " + port7 + " and 1 more (see setup --check)\n"},
      {{}, 3, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    Bytes damaged = Catalogue();
    for (const auto& [offset, value] : c.bytes) damaged[offset] = value;
    damaged.resize(damaged.size() + c.extra);
    Write(Path("movie.cfg"), damaged);
    const e2e::Detached run = RunSetup(folder, {"--list"});
    EXPECT_EQ(run.exit_code, c.exit);
    EXPECT_EQ(run.err, c.err);
    // Each printer is still listed in four lines that begin as in the clean list.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
    EXPECT_EQ(run.out.substr(0, 30), lines.substr(0, 30));
  }
}

TEST_F(SetupBatch, CheckReportsEachProblemWithItsRecordAndOffset) {
  const e2e::Detached clean = RunSetup(folder, {"--check"});
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_NE(clean.out.find("no problems found"), std::string::npos) << clean.out;

  Bytes damaged = Catalogue();
  damaged[4 * 162 + 115] = 7;  // port of record 4
  damaged.resize(damaged.size() + 3);
  Write(Path("movie.cfg"), damaged);
  const auto before = Snapshot(folder);
  const e2e::Detached run = RunSetup(folder, {"--check"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::string file = Path("movie.cfg").string();
  // Offsets count from the start of the file: 4 × 162 + 115 = 763 for the port, 6 × 162 = 972 for
  // the part record, and 972 + 3 = 975 bytes in all. --check reports the part record even though
  // --list does not count it as damage.
  EXPECT_EQ(run.out, file + ": record 4, offset 763: port byte 7 names none (0 Lpt1, 1 Lpt2, " +
                         "2 Generic)\n" + file +
                         ": record 6, offset 972: the file ends in a part record of 3 bytes " +
                         "(975 bytes is not a multiple of 162)\n");
  EXPECT_EQ(Snapshot(folder), before);
}

TEST_F(SetupBatch, WritingModesWaitForNoInteractiveSetupButReadingModesRunBesideIt) {
  e2e::Terminal t;
  std::string failure;
  ASSERT_TRUE(e2e::StartSetup(t, folder, {}, &failure)) << failure;
  // The whole of stderr must be exactly this line.
  const std::string inUse =
      "setup: the catalogue in " + folder.Path() + " is in use by another setup\n";
  // The catalogue's own export by any name: any letter case, a path through
  // the folder, a link to it.
  fs::create_symlink("fbprint.cfg", Path("printer.cfg"));
  const std::string json = Path("printers.json").string();
  // Written into the folder before the snapshot, so it must stay unchanged too. It also feeds the
  // two import cases while the interactive setup holds the catalogue.
  std::ofstream(json) << RunSetup(folder, {"--list", "--json"}).out;
  const auto before = Snapshot(folder);
  for (const Args& args :
       {Args{"--select", "5"}, Args{"--delete", "5"}, Args{"--export"}, Args{"--add", "New"},
        Args{"--edit", "5", "--lines", "1"}, Args{"--import", json},
        Args{"--import", "--replace", json}, Args{"--export", "fbprint.cfg"},
        Args{"--export", "FBPRINT.CFG"}, Args{"--export", "./Fbprint.Cfg"},
        Args{"--export", Path("fbprint.CFG").string()}, Args{"--export", "printer.cfg"}}) {
    SCOPED_TRACE(args.back());
    const e2e::Detached run = RunSetup(folder, args);
    // Each writing mode, and an export to the catalogue's own fbprint.cfg under any spelling, is
    // refused with the same line.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, inUse);
    EXPECT_EQ(Snapshot(folder), before);
  }
  // Reading modes and an export to standard output run beside the interactive setup and produce
  // output.
  for (const Args& args : {Args{"--list"}, {"--check"}, Args{"--export", "-"}}) {
    SCOPED_TRACE(args.front());
    const e2e::Detached run = RunSetup(folder, args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out, "");
  }
  EXPECT_EQ(Snapshot(folder), before);
  t.Send(e2e::keys::kEsc);
  EXPECT_TRUE(t.WaitExit(kTimeoutMs));
  EXPECT_EQ(t.ExitCode(), 0);
  // Once it has gone, the same select goes through, and the export by
  // another name is the catalogue's own.
  EXPECT_EQ(RunSetup(folder, {"--select", "5"}).exit_code, 0);
  // FBPRINT.CFG names the catalogue's own export, which is written as fbprint.cfg; no upper-case
  // file appears.
  const e2e::Detached own = RunSetup(folder, {"--export", "FBPRINT.CFG"});
  EXPECT_EQ(own.exit_code, 0) << own.err;
  EXPECT_EQ(Read(Path("fbprint.cfg")).substr(0, 9), "Text Only");
  EXPECT_FALSE(fs::exists(Path("FBPRINT.CFG")));
}

// Runs a line of the shell in the folder, as a user's script would.
e2e::Detached RunShell(const CatalogueFolder& folder, const std::string& line) {
  e2e::StartOptions o;
  // -c runs the whole line, so a pipe between two setups works as it would in a script.
  o.args = {"-c", line};
  o.cwd = folder.Path();
  o.env = {"FLICKBINDER_DIR"};
  return e2e::RunWithoutTerminal("/bin/sh", o, kTimeoutMs);
}

std::string Quoted(const std::string& path) {
  // Single quotes keep a folder path with spaces as one shell word.
  return "'" + path + "'";
}

TEST_F(SetupBatch, PrintersAreCopiedToAnotherFolderAndMadeAndChangedThere) {
  // The example of --help: the printers of one catalogue piped into a new one.
  const CatalogueFolder copy(FB_SETUP_BINARY);
  // The source folder gets its own fbprint.cfg first, so the two folders' exports can be compared.
  ASSERT_EQ(RunSetup(folder, {"--export"}).exit_code, 0);
  const e2e::Detached piped = RunShell(folder, "./setup --list --json | ./setup --dir " +
                                                   Quoted(copy.Path()) + " --import --replace -");
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out + piped.err, "");
  const auto original = Snapshot(folder);
  const auto copied = Snapshot(copy);
  EXPECT_EQ(copied.at("fbprint.cfg"), original.at("fbprint.cfg"));
  EXPECT_EQ(copied.at("movie.cfg"), original.at("movie.cfg"));
  EXPECT_EQ(copied.size(), 2u) << "no temp.fil, nothing beside movie.cfg";
  EXPECT_EQ(RunSetup(copy, {"--list"}).out, RunSetup(folder, {"--list"}).out);

  // Made from nothing and changed with the modes alone; the file keeps its mode.
  fs::permissions(fs::path(copy.Path()) / "movie.cfg",
                  fs::perms::owner_read | fs::perms::owner_write);
  const e2e::Detached added =
      RunSetup(copy, {"--add", "Twin", "--lines", "70", "--port", "Generic", "--code",
                      "Start Bold=Hex:1b 45", "--code", "End Bold=Ascii:\\x1BF"});
  EXPECT_EQ(added.exit_code, 0) << added.err;
  // --add allows a duplicate name but reports it, with the records that already have that name.
  EXPECT_EQ(added.out, "added \"Twin\" as record 6; records 2, 4 have that name too\n");
  EXPECT_EQ(added.err, "");
  const e2e::Detached edited = RunSetup(copy, {"--edit", "3", "--name", "Office", "--lines", "0"});
  EXPECT_EQ(edited.exit_code, 0) << edited.err;
  EXPECT_EQ(edited.out + edited.err, "");
  const std::string listed = RunSetup(copy, {"--list"}).out;
  // Only the name and lines of record 3 changed; its port and codes are kept.
  EXPECT_NE(listed.find("3\t*\tOffice\t0\tLpt2\tBefore Report=Ascii:\\x1BE\t"), std::string::npos)
      << listed;
  EXPECT_NE(listed.find("6\t-\tTwin\t70\tGeneric\tBefore Report=Ascii:\tAfter Report=Ascii:\t"
                        "Start Bold=Hex:1B 45\tEnd Bold=Ascii:\\x1BF\t"),
            std::string::npos)
      << listed;
  // The default printer's new name reaches the export as the end of a run writes it.
  EXPECT_EQ(Read(fs::path(copy.Path()) / "fbprint.cfg").substr(0, 25),
            "Office              \r\n0\r\n");
  const e2e::Detached check = RunSetup(copy, {"--check"});
  // The add and the edit both leave a file --check finds sound.
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_EQ(fs::status(fs::path(copy.Path()) / "movie.cfg").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  // Merged back, the whole import is refused: the catalogue holds two
  // printers of the first one's name.
  ASSERT_EQ(RunShell(copy, "./setup --list --json > printers.json").exit_code, 0);
  const std::string json = (fs::path(copy.Path()) / "printers.json").string();
  const auto before = Snapshot(folder);
  // The folder holds two Twin printers, so the first imported printer cannot be matched and
  // nothing at all is imported.
  const e2e::Detached twins = RunSetup(folder, {"--import", json});
  EXPECT_EQ(twins.exit_code, 1);
  EXPECT_EQ(twins.err, "setup: " + json +
                           ": printer 1 (\"Twin\"): the catalogue has 2 printers of that name "
                           "(records 2, 4); which should it replace? (--edit one of them by its "
                           "record first); nothing was imported\n");
  EXPECT_EQ(Snapshot(folder), before);
}

TEST_F(SetupBatch, EveryRefusalIsOneLineAndWritesNothing) {
  // JSON files go in the parent folder, outside every snapshot, so writing them changes nothing
  // the cases compare.
  const fs::path scratch = fs::path(folder.Path()).parent_path();
  auto jsonFile = [&](const std::string& name, const std::string& text) {
    const fs::path file = scratch / (std::string("printers-") + name + ".json");
    std::ofstream(file) << text;
    return file.string();
  };
  // one() replaces NAME and DEFAULT. Every other field is valid, so each case fails only on what
  // it changes.
  const std::string printer =
      R"({"name": "NAME", "default": DEFAULT, "linesPerPage": 66, "port": "Lpt1", "codes": [
          {"code": "Before Report", "notation": "Ascii", "text": ""},
          {"code": "After Report", "notation": "Ascii", "text": ""},
          {"code": "Start Bold", "notation": "Hex", "text": "1B 45"},
          {"code": "End Bold", "notation": "Ascii", "text": ""},
          {"code": "Start Underline", "notation": "Ascii", "text": ""},
          {"code": "End Underline", "notation": "Ascii", "text": ""}]})";
  auto one = [&](const std::string& name, bool isDefault) {
    std::string p = printer;
    p.replace(p.find("NAME"), 4, name);
    p.replace(p.find("DEFAULT"), 7, isDefault ? "true" : "false");
    return p;
  };
  const std::string twoDefaults =
      jsonFile("defaults", "[" + one("A", true) + ", " + one("B", true) + "]");
  const std::string twinName = jsonFile("twin", "[" + one("Twin", false) + "]");
  // Printer B's Start Bold becomes Hex "1B 4G", whose G is no hex digit.
  const std::string badCode = jsonFile(
      "code", "[" + one("A", false) + ", " +
                  one("B", false).replace(one("B", false).find("1B 45"), 5, "1B 4G") + "]");
  const std::string empty = jsonFile("empty", "[]");
  const std::string notJson = jsonFile("text", "2\t-\tTwin\t66\n");
  const std::string evil = jsonFile("evil", "[" + one("Evil\\r\\n12", true) + "]");
  const std::string nul = jsonFile("nul", "[" + one("A\\u0000B", false) + "]");
  struct Case {
    Args args;
    std::string err;  // a part of the one line
  };
  // Checked here: a name's length (at most 20), control characters, code page 437 and backslash
  // escapes; lines must be whole numbers 0 to 999; ports, codes and notations must be named; a
  // code's text is checked by its notation; a code may not be given twice. Every case exits 1 with
  // one line and leaves the folder unchanged.
  const std::vector<Case> cases = {
      {{"--add", ""}, "setup: --add: the name is empty"},
      {{"--add", "123456789012345678901"}, "--add: the name is 21 characters; it holds 20"},
      // A name is a line of fbprint.cfg: a line break in it moves the rest.
      {{"--add", "Bad\\x0D\\x0A77"},
       "printer \"Bad\\x0D\\x0A77\": --add: the name holds the control character \\x0D, which "
       "would break its line in fbprint.cfg"},
      {{"--edit", "2", "--name", "X\\x7F"}, "--name: the name holds the control character \\x7F"},
      {{"--import", evil}, "printer 1 (\"Evil\\x0D\\x0A12\"): name: the name holds the control"},
      {{"--import", "--replace", nul}, "printer 1 (\"A\\x00B\"): name: the name holds the control"},
      {{"--add", "Euro \xE2\x82\xAC"}, "(U+20AC) is not in code page 437"},
      {{"--add", "A\\q"}, "a backslash starts \\xHH"},
      {{"--add", "A", "--lines", "1000"},
       "printer \"A\": --lines: \"1000\" is not a number from 0 to 999"},
      {{"--add", "A", "--lines", "-1"}, "--lines: \"-1\" is not a number"},
      {{"--add", "A", "--port", "LPT1"},
       "--port: \"LPT1\" names no port (Lpt1, Lpt2, Generic or #N)"},
      {{"--add", "A", "--code", "Start Bold"}, "--code: \"Start Bold\" is not LABEL=NOTATION:TEXT"},
      {{"--add", "A", "--code", "Bold=Hex:1B"}, "--code: \"Bold\" is no code"},
      {{"--add", "A", "--code", "Start Bold=Decimal:27"},
       "--code Start Bold: \"Decimal\" names no notation"},
      {{"--add", "A", "--code", "Start Bold=Numeric:27 256"},
       "--code Start Bold: 256 is above 255"},
      {{"--add", "A", "--code", "Start Bold=Numeric:27,69"}, "\",\" is no digit"},
      {{"--add", "A", "--code", "Start Bold=Hex:1B 456"}, "456 has more than two hex digits"},
      {{"--add", "A", "--code", "Start Bold=Ascii:" + std::string(21, 'x')},
       "the text is 21 characters"},
      {{"--add", "A", "--code", "Start Bold=Hex:1B", "--code", "Start Bold=Hex:1C"},
       "--code Start Bold: given twice"},
      {{"--edit", "Twin", "--lines", "1"}, "2 printers are named \"Twin\" (records 2, 4)"},
      {{"--edit", "9", "--lines", "1"}, "no printer at record 9"},
      {{"--edit", "2", "--name", ""}, "printer \"2\": --name: the name is empty"},
      {{"--import", twoDefaults},
       "printer 1 (\"A\") and printer 2 (\"B\") both say \"default\": true"},
      {{"--import", twinName},
       "printer 1 (\"Twin\"): the catalogue has 2 printers of that name (records 2, 4)"},
      {{"--import", "--replace", badCode},
       "printer 2 (\"B\"): codes: Start Bold: text: \"G\" is no hex digit"},
      {{"--import", "--replace", empty}, "no printer to import"},
      {{"--import", notJson}, "not JSON: line 1, column"},
      {{"--import", scratch.string()}, "Is a directory"},
      {{"--import", "missing.json"}, "cannot open missing.json: No such file or directory"},
  };
  for (const Case& c : cases) {
    // Every case has at least two arguments, so args[1] always exists.
    SCOPED_TRACE(c.args.front() + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    const auto before = Snapshot(folder);
    const e2e::Detached run = RunSetup(folder, c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("setup: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(Snapshot(folder), before);
  }
  // Without a catalogue only a replacing import makes one.
  fs::remove(Path("movie.cfg"));
  // --add, --edit and a merging --import all need an existing catalogue and create none.
  for (const Args& args :
       {Args{"--add", "A"}, Args{"--edit", "2", "--lines", "1"}, Args{"--import", twinName}}) {
    const e2e::Detached run = RunSetup(folder, args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("movie.cfg is missing"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Path("movie.cfg")));
  }
  // Command lines setup cannot use exit 2: an option without its mode, --replace alone, --name
  // with --add, --import with no file, --code with --list, and --edit with nothing to change.
  for (const Args& args :
       {Args{"--lines", "1"}, Args{"--replace"}, Args{"--add", "A", "--name", "B"},
        Args{"--import"}, Args{"--code", "x", "--list"}, Args{"--edit", "2"}}) {
    const e2e::Detached run = RunSetup(folder, args);
    EXPECT_EQ(run.exit_code, 2) << args.front();
  }
}

// Every name --list prints selects its printer when given back: names an old
// movie.cfg holds with control bytes, and a backslash, which --list doubles
// and which typed once as stored still works. Where the two readings find
// different printers, the record number is asked for.
TEST_F(SetupBatch, EveryListedNameSelectsItsPrinter) {
  using tools::MakePrinter;
  // Records 2 to 6, with default record 2. The names hold CR LF, a tab and a literal backslash,
  // and AA is what A\x41 becomes when read as an escape.
  Write(Path("movie.cfg"),
        tools::ConfigFileBytes(
            {MakePrinter(std::string("Caf") + kEAcute + " \\ Laser", 60, catalogue::kLpt2),
             MakePrinter("Bad\r\n77", 66, catalogue::kLpt1),
             MakePrinter("Tab\there", 66, catalogue::kLpt1),
             MakePrinter("A\\x41", 66, catalogue::kLpt1), MakePrinter("AA", 66, catalogue::kLpt1)},
            2));
  // Listed whole; the names that would break fbprint.cfg are named.
  const e2e::Detached list = RunSetup(folder, {"--list"});
  // Exit 1 because stored names hold control characters, though every printer is still listed on
  // standard output.
  EXPECT_EQ(list.exit_code, 1);
  EXPECT_NE(list.err.find("\"Bad\\x0D\\x0A77\" holds the control character \\x0D"),
            std::string::npos)
      << list.err;
  std::vector<std::string> listed;
  for (size_t at = 0; at < list.out.size();) {
    const size_t end = list.out.find('\n', at);
    const std::string line = list.out.substr(at, end - at);
    // The name is the third tab-separated field: it starts after the second tab and runs to the
    // third.
    const size_t name = line.find('\t', line.find('\t') + 1) + 1;
    listed.push_back(line.substr(name, line.find('\t', name) - name));
    at = end + 1;
  }
  ASSERT_EQ(listed, (std::vector<std::string>{"Café \\\\ Laser", "Bad\\x0D\\x0A77", "Tab\\x09here",
                                              "A\\\\x41", "AA"}));
  // The default printer is the one whose line starts "R\t*".
  auto defaultRecord = [&] {
    const std::string out = RunSetup(folder, {"--list"}).out;
    // Takes the one character before "\t*\t". This works only because every record here is a
    // single digit.
    return out.substr(out.find("\t*\t") - 1, 1);
  };
  for (size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(listed[i]);
    const e2e::Detached run = RunSetup(folder, {"--select", listed[i]});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Names are listed in record order, so listed[i] is record i + 2.
    EXPECT_EQ(defaultRecord(), std::to_string(i + 2));
  }
  // As stored: one backslash.
  EXPECT_EQ(RunSetup(folder, {"--select", "Café \\ Laser"}).exit_code, 0);
  EXPECT_EQ(defaultRecord(), "2");
  // A\x41 as stored is record 5; as --list writes names it is AA, record 6.
  const auto before = Snapshot(folder);
  // Read as stored, it is record 5; read as --list escapes it, it is AA, record 6. The two
  // readings differ, so the select is refused and nothing changes.
  const e2e::Detached both = RunSetup(folder, {"--select", "A\\x41"});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_EQ(both.err,
            "setup: \"A\\x41\" names record 5 as stored, and record 6 as setup --list writes "
            "names; give the record number instead\n");
  EXPECT_EQ(Snapshot(folder), before);
  // The listed name renames and deletes as well.
  const e2e::Detached renamed = RunSetup(folder, {"--edit", "Bad\\x0D\\x0A77", "--name", "Good"});
  EXPECT_EQ(renamed.exit_code, 0) << renamed.err;
  EXPECT_NE(RunSetup(folder, {"--list"}).out.find("3\t-\tGood\t"), std::string::npos);
  EXPECT_EQ(RunSetup(folder, {"--delete", "Tab\\x09here"}).exit_code, 0);
  EXPECT_EQ(RunSetup(folder, {"--list"}).out.find("Tab"), std::string::npos);
}

// What the modes say, at the user's eye: one short line that names what was
// given, in words of its own.
TEST_F(SetupBatch, MessagesSayWhatWasGivenInOneReadableLine) {
  const fs::path scratch = fs::path(folder.Path()).parent_path();
  auto jsonFile = [&](const std::string& name, const std::string& text) {
    const fs::path file = scratch / (std::string("messages-") + name + ".json");
    std::ofstream(file) << text;
    return file.string();
  };
  // Replaces the value after "field": up to the next comma or brace. field.size() + 4 steps over
  // the two quotes, the colon and the space.
  auto printer = [](const std::string& field, const std::string& value) {
    std::string p = R"([{"name": "Laser", "default": true, "linesPerPage": 66, "port": "Lpt1",
        "codes": [{"code": "Before Report", "notation": "Ascii", "text": ""},
        {"code": "After Report", "notation": "Ascii", "text": ""},
        {"code": "Start Bold", "notation": "Ascii", "text": ""},
        {"code": "End Bold", "notation": "Ascii", "text": ""},
        {"code": "Start Underline", "notation": "Ascii", "text": ""},
        {"code": "End Underline", "notation": "Ascii", "text": ""}]}])";
    const size_t at = p.find("\"" + field + "\": ") + field.size() + 4;
    const size_t end = p.find_first_of(",}", at);
    return p.replace(at, end - at, value);
  };
  const std::string huge(1'000'000, 'N');
  // Long values are cut to their first 60 characters, followed by an ellipsis in UTF-8.
  const std::string cut = std::string(60, 'N') + "\xE2\x80\xA6";  // and "…"
  struct Case {
    Args args;
    std::string err;  // a part of the one line
    bool noCatalogue = false;
  };
  // 1e309 is too large for a double; column 53 is where it starts, after [{"name": "Laser",
  // "default": true, "linesPerPage": and a space. The missing-catalogue case removes movie.cfg for
  // good, so it must stay last.
  const std::vector<Case> cases = {
      {{"--import", jsonFile("huge", printer("name", "\"" + huge + "\""))},
       "printer 1 (\"" + cut + "\"): name: the name is 1000000 characters; it holds 20"},
      {{"--add", std::string(100'000, 'N')}, "printer \"" + cut + "\": --add: the name is 100000"},
      {{"--add", "A", "--lines", std::string(100'000, '9')},
       "--lines: \"" + std::string(60, '9') + "\xE2\x80\xA6\" is not a number"},
      {{"--select", std::string(100'000, 'N')}, "no printer is named \"" + cut + "\""},
      {{"--import", jsonFile("float", printer("linesPerPage", "66.0"))},
       "linesPerPage: a whole number from 0 to 999 is wanted, not 66.0"},
      {{"--import", jsonFile("exponent", printer("linesPerPage", "1e26"))},
       "linesPerPage: a whole number from 0 to 999 is wanted, not 1e+26"},
      {{"--import", jsonFile("overflow", printer("linesPerPage", "1e309"))},
       ": line 1, column 53: the number 1e309 is too large to read; nothing was imported"},
      {{"--import", jsonFile("syntax", "[{\"name\": tru}]")},
       "not JSON: line 1, column 14, near \"{\"name\": tru}\"; nothing was imported"},
      {{"--add", ""}, "setup: --add: the name is empty\n"},
      {{"--import", jsonFile("p3", printer("name", "\"Laser\""))},
       "movie.cfg is missing (setup --import --replace " + (scratch / "messages-p3.json").string() +
           " creates it with these printers)",
       true},
  };
  for (const Case& c : cases) {
    // The trace keeps only 80 characters of the huge arguments.
    SCOPED_TRACE(c.args.front() + " " + c.args[1].substr(0, 80));
    if (c.noCatalogue) fs::remove(Path("movie.cfg"));
    const auto before = Snapshot(folder);
    // Up to a minute per run, for the million-character name.
    const e2e::Detached run = RunSetup(folder, c.args, {}, 60000);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("setup: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err.substr(0, 400);
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err.substr(0, 400);
    // Under 300 bytes, however long the input was.
    EXPECT_LT(run.err.size(), 300u) << run.err.substr(0, 400);
    EXPECT_EQ(run.err.find("json.exception"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(folder), before);
  }
  // A command line it does not understand: exit 2, the option cut as well.
  const e2e::Detached unknown = RunSetup(folder, {"--" + std::string(100'000, 'x')});
  EXPECT_EQ(unknown.exit_code, 2);
  // "--" and 58 x's make the 60 characters kept before the ellipsis.
  EXPECT_NE(unknown.err.find("unknown option: --" + std::string(58, 'x') + "\xE2\x80\xA6"),
            std::string::npos)
      << unknown.err.substr(0, 400);
  EXPECT_LT(unknown.err.size(), 400u);
}

// 32765 printers, records 2 to 32766, the most a record file's 16-bit count
// allows: imported whole and sound; one more is refused by every way in,
// the file left byte for byte.
TEST_F(SetupBatch, ACatalogueHoldsExactly32765Printers) {
  const fs::path scratch = fs::path(folder.Path()).parent_path();
  // Writes count valid printers, named prefix1 to prefixN, into the parent folder and returns the
  // file's path.
  auto printers = [&](int count, const std::string& prefix = "P") {
    const fs::path file = scratch / (prefix + std::to_string(count) + ".json");
    std::ofstream out(file);
    out << "[";
    for (int i = 1; i <= count; ++i) {
      out << (i > 1 ? "," : "") << R"({"name":")" << prefix << i
          << R"(","default":false,"linesPerPage":66,"port":"Lpt1","codes":[)"
          << R"({"code":"Before Report","notation":"Ascii","text":""},)"
          << R"({"code":"After Report","notation":"Ascii","text":""},)"
          << R"({"code":"Start Bold","notation":"Ascii","text":""},)"
          << R"({"code":"End Bold","notation":"Ascii","text":""},)"
          << R"({"code":"Start Underline","notation":"Ascii","text":""},)"
          << R"({"code":"End Underline","notation":"Ascii","text":""}]})";
    }
    out << "]";
    return file.string();
  };
  constexpr int kMost = 32765;
  const e2e::Detached full =
      RunSetup(folder, {"--import", "--replace", printers(kMost)}, {}, 300000);
  ASSERT_EQ(full.exit_code, 0) << full.err;
  // Records 0 and 1 plus 32765 printers make 32767 records of 162 bytes.
  EXPECT_EQ(fs::file_size(Path("movie.cfg")), 32767u * 162);
  const e2e::Detached check = RunSetup(folder, {"--check"}, {}, 60000);
  EXPECT_EQ(check.exit_code, 0) << check.out;

  const auto before = Snapshot(folder);
  // One more by each way in; the last is refused as it is read, by its count.
  const fs::path objects = scratch / "objects.json";
  // 32766 empty objects: one more than the limit, and none with the fields a printer needs, so
  // only a count check can give the expected message.
  std::string many = "[{}";
  for (int i = 1; i <= kMost; ++i) many += ",{}";
  std::ofstream(objects) << many << "]";
  struct Case {
    Args args;
    std::string err;
  };
  const std::string refused = "it holds 32765 printers, the most a catalogue can";
  for (const Case& c :
       {Case{{"--add", "One more"}, refused}, Case{{"--import", printers(1, "New")}, refused},
        Case{{"--import", "--replace", objects.string()},
             "more printers than a catalogue holds (32765)"}}) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    // The catalogue is already full, so any way of adding a printer must be refused and leave
    // every file unchanged.
    const e2e::Detached run = RunSetup(folder, c.args, {}, 60000);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(folder), before);
  }
}

// A/movie.cfg a link to B's: a setup at work in B holds the catalogue for
// every name of it, and a delete through A then rewrites B's file in place of
// the link's target. A link that leads nowhere is refused.
TEST_F(SetupBatch, TheLockGuardsTheCatalogueUnderEveryName) {
  CatalogueFolder a{FB_SETUP_BINARY};
  // Canonical, because the lock message names the real folder the link leads to.
  const fs::path b = fs::canonical(folder.Path());
  const fs::path link = fs::path(a.Path()) / "movie.cfg";
  // A relative link from A's movie.cfg to B's.
  fs::create_symlink(fs::relative(b / "movie.cfg", a.Path()), link);
  fs::permissions(Path("movie.cfg"), fs::perms::owner_read | fs::perms::owner_write);
  {
    e2e::Terminal t;
    std::string failure;
    ASSERT_TRUE(e2e::StartSetup(t, folder, {}, &failure)) << failure;
    const auto before = Snapshot(folder);
    // Through A's link, both the delete and the select meet the lock of the setup running in B.
    for (const Args& args :
         {Args{"--dir", a.Path(), "--delete", "2"}, Args{"--dir", a.Path(), "--select", "5"}}) {
      SCOPED_TRACE(args[2]);
      const e2e::Detached run = RunSetup(folder, args);
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, "setup: the catalogue in " + b.string() + " is in use by another setup\n");
      EXPECT_EQ(Snapshot(folder), before);
    }
    Leave(t);
  }
  const std::string kept = Read(Path("movie.cfg"));
  // With B's setup gone, the delete through A goes ahead on B's file, and the link stays a link.
  const e2e::Detached deleted = RunSetup(folder, {"--dir", a.Path(), "--delete", "2"});
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(Path("movie.cfg")).size(), kept.size() - 162) << "B's file lost the printer";
  EXPECT_EQ(fs::status(Path("movie.cfg")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);

  fs::remove(link);
  // A link that leads nowhere, under a mixed-case name, is still found as the catalogue and named
  // in the refusal.
  fs::create_symlink("gone/MOVIE.CFG", fs::path(a.Path()) / "Movie.Cfg");
  // --list and a run with no mode both refuse it with the same single line.
  for (const Args& args : {Args{"--dir", a.Path(), "--list"}, Args{"--dir", a.Path()}}) {
    SCOPED_TRACE(args.size());
    const e2e::Detached run = RunSetup(folder, args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "setup: " + a.Path() +
                           "/Movie.Cfg is a link to gone/MOVIE.CFG, which does not "
                           "exist: point it at a catalogue or remove it\n");
  }
}

// A setup at work keeps the record counts and the header record in memory
// until it ends: a mode that reads beside it says so instead of reporting
// damage, and still finds what is really wrong.
TEST_F(SetupBatch, ReadingBesideASetupAtWorkReportsNoDamageThatIsNotThere) {
  Bytes damaged = Catalogue();
  damaged[4 * 162 + 115] = 7;  // port of record 4
  Write(Path("movie.cfg"), damaged);
  e2e::Terminal t;
  std::string failure;
  ASSERT_TRUE(e2e::StartSetup(t, folder, {}, &failure)) << failure;
  // Down to Add New Printer, then Enter opens the printer form.
  Key(t, e2e::keys::kDown, " Add New Printer");
  Key(t, e2e::keys::kEnter, "Add/Edit printer settings.");
  // One key at a time: the field editor acts only on the last of waiting keys.
  const std::string name = "Added";
  for (size_t i = 0; i < name.size(); ++i) Key(t, name.substr(i, 1), name.substr(0, i + 1));
  Key(t, e2e::keys::kEsc, "Save Printer");
  // y saves the printer and returns to the main screen.
  Key(t, "y", "V O R K A  S O F T W A R E");
  // Records 0 to 6, so the added printer is already on disk as record 6 while the run goes on.
  ASSERT_EQ(fs::file_size(Path("movie.cfg")), 7u * 162) << "the new printer is on disk";

  const std::string file = Path("movie.cfg").string();
  const std::string inUse =
      "setup: the catalogue in " + folder.Path() + " is in use by another setup: ";
  const e2e::Detached check = RunSetup(folder, {"--check"});
  EXPECT_EQ(check.exit_code, 1);
  // Only the port damage is reported, not the counts or default that the running setup still holds
  // in memory.
  EXPECT_EQ(check.out, file + ": record 4, offset 763: port byte 7 names none (0 Lpt1, 1 Lpt2, " +
                           "2 Generic)\n");
  EXPECT_EQ(check.err, inUse +
                           "its record counts, free chain and default printer are written when it "
                           "ends and are not checked; the printers may be out of date\n");
  const e2e::Detached exported = RunSetup(folder, {"--export", "-"});
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.err, inUse + "what this shows may be out of date\n");
  // The list shows the damage that is there, and only that.
  const e2e::Detached listed = RunSetup(folder, {"--list"});
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_EQ(listed.err, inUse + "what this shows may be out of date\nsetup: " + file +
                            " is damaged: record 4, port byte 7 names none (0 Lpt1, 1 Lpt2, 2 "
                            "Generic) (see setup --check)\n");
  // The printer added by the running setup is already listed.
  EXPECT_NE(RunSetup(folder, {"--list"}).out.find("\tAdded\t"), std::string::npos);

  Leave(t);
  const e2e::Detached after = RunSetup(folder, {"--check"});
  EXPECT_EQ(after.exit_code, 1);
  // The same port damage, now with no note about a running setup.
  EXPECT_EQ(after.out, check.out) << "the same file, settled";
  EXPECT_EQ(after.err, "");
}

// On a folder that cannot be locked (NFS without its lock service) a writing
// mode says so in one line and does its work; a reading mode has nothing to
// say.
TEST_F(SetupBatch, AFolderThatCannotBeLockedIsNamedAndTheWorkGoesOn) {
  // Preloaded so that taking the lock fails with No locks available.
  const std::vector<std::string> noLocks = {std::string("LD_PRELOAD=") + FB_NO_LOCKS};
  const std::string note = "setup: the catalogue in " + folder.Path() +
                           " cannot be locked (No locks available); going on without the lock: "
                           "another setup could change it meanwhile\n";
  const e2e::Detached select = RunSetup(folder, {"--select", "5"}, noLocks);
  EXPECT_EQ(select.exit_code, 0);
  EXPECT_EQ(select.out, "");
  EXPECT_EQ(select.err, note);
  // --select wrote the export for the new default, record 5.
  EXPECT_EQ(Read(Path("fbprint.cfg")).substr(0, 9), "Text Only");
  fs::remove(Path("fbprint.cfg"));
  const e2e::Detached exported = RunSetup(folder, {"--export"}, noLocks);
  EXPECT_EQ(exported.exit_code, 0);
  EXPECT_EQ(exported.err, note);
  EXPECT_TRUE(fs::exists(Path("fbprint.cfg")));
  // Reading modes take no lock, so they say nothing about it.
  const e2e::Detached list = RunSetup(folder, {"--list"}, noLocks);
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.err, "");
}

// movie.cfg is found in the catalogue folder, not named by the user: a FIFO
// there (in any letter case) once made every mode wait for a writer for good.
// Whatever is not a regular file is refused at once, by name.
TEST(SetupBatchFoundCatalogue, AFifoOrAFolderForTheCatalogueIsRefusedAtOnce) {
  struct Kind {
    const char* name;
    bool fifo;
    const char* says;
  } const kinds[] = {
      {"movie.cfg", true, "movie.cfg: not a regular file"},
      {"MOVIE.CFG", true, "MOVIE.CFG: not a regular file"},
      {"movie.cfg", false, "movie.cfg: Is a directory"},
  };
  // Each mode, reading or writing, opens the catalogue it finds in the folder.
  const Args modes[] = {
      {"--list"}, {"--check"}, {"--export", "out.cfg"}, {"--select", "2"}, {"--delete", "2"}};
  for (const Kind& kind : kinds) {
    CatalogueFolder folder(FB_SETUP_BINARY);
    const fs::path file = fs::path(folder.Path()) / kind.name;
    if (kind.fifo) {
      // A FIFO under either letter case is found as the catalogue and must be refused without
      // being opened for reading.
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else {
      fs::create_directory(file);
    }
    for (const Args& mode : modes) {
      const e2e::Detached run = RunSetup(folder, mode);
      // A run that hung reports -1, as the message says.
      EXPECT_EQ(run.exit_code, 1) << kind.name << " " << mode[0] << " (-1: it hung)";
      EXPECT_NE(run.err.find(kind.says), std::string::npos) << mode[0] << ": " << run.err;
      EXPECT_EQ(run.out, "") << mode[0];
    }
    EXPECT_EQ(kind.fifo, fs::is_fifo(file)) << "left as it was";
    // The export target is never created when the catalogue is refused.
    EXPECT_FALSE(fs::exists(fs::path(folder.Path()) / "out.cfg"));
  }
}

}  // namespace
