// songplay --out: FLAC, Ogg Vorbis and MP3 from the samples --wav writes,
// read back by the sound file library; usage errors, failures and links at
// the target's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/songplay/program_run.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
namespace fs = std::filesystem;

// The sample rate and the 16-bit samples of a file read back through libsndfile.
struct Decoded {
  int rate = 0;
  std::vector<short> samples;
};

// Reads any format libsndfile can open. A file it cannot open is recorded as a test failure and
// gives rate 0 and no samples, which then fail the comparisons that follow.
Decoded Decode(const std::string& path) {
  Decoded d;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
    return d;
  }
  // Every render is mono, so frames and samples count the same and the sample vector can be sized
  // by frames.
  EXPECT_EQ(info.channels, 1);
  d.rate = info.samplerate;
  d.samples.resize(static_cast<size_t>(info.frames));
  // Shrinks the vector to the frames actually read, which can be fewer than the count in the
  // header.
  d.samples.resize(static_cast<size_t>(sf_read_short(file, d.samples.data(), info.frames)));
  sf_close(file);
  return d;
}

// Root mean square of the samples, 0 when there are none; it is used to judge that a lossy file is
// about as loud as the WAV.
double Rms(const std::vector<short>& samples) {
  double sum = 0;
  for (short s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class RenderOut : public ::testing::Test {
 protected:
  // Each test gets a bank holding one instrument and a song of three notes on voice 0, both in its
  // own folder, so songplay finds standard.bnk in the current folder.
  void SetUp() override {
    BankDescription bank;
    BankInstrument tone = Instrument("TONE", 0);
    tone.values = {0, 1, 0,  15, 0, 1, 0,  15, 20, 0, 0, 0, 1, 0,
                   1, 0, 15, 0,  1, 0, 15, 0,  0,  0, 0, 0, 0, 0};
    bank.instruments = {tone};
    WriteBytes(dir_ / "standard.bnk", WriteBank(bank));
    RolSong song;
    song.time_base = 4;
    song.voices[0].instruments = {{0, "TONE"}};
    // With time_base 4, these notes of 4, 4 and 8 ticks make 16 ticks, the four beats the progress
    // test expects to see as 2.0 s.
    song.voices[0].notes = {{60, 4}, {67, 4}, {72, 8}};
    WriteBytes(dir_ / "song.rol", WriteRol(song));
  }
  // Puts the program in front of the arguments and runs it in the test folder. When terminal_err
  // is given, that descriptor becomes standard error.
  ProgramResult Run(std::vector<std::string> args, int terminal_err = -1) {
    args.insert(args.begin(), SONGPLAY_BINARY);
    return RunProgram(args, dir_.path(), terminal_err);
  }
  TempFolder dir_;
};

TEST_F(RenderOut, EachFormatHoldsTheSamplesOfTheWavRender) {
  // The --wav render at the same rate is the reference that every --out file is measured against.
  ASSERT_EQ(Run({"--wav", "plain.wav", "--rate", "22050", "song.rol"}).status, 0);
  const Decoded wav = Decode(dir_ / "plain.wav");
  ASSERT_GT(wav.samples.size(), 22050u) << "a second of sound at least";
  struct Case {
    const char* name;
    std::string magic;  // how the file begins
    bool lossless;
  };
  // The format is taken from the extension in any letter case, hence .WAV. MP3 is given no fixed
  // first bytes here, so its magic is empty and the starts_with check always holds.
  const Case cases[] = {
      {"song.WAV", "RIFF", true},
      {"song.flac", "fLaC", true},
      {"song.ogg", "OggS", false},
      {"song.mp3", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = Run({"--out", c.name, "--rate", "22050", "song.rol"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line off a terminal";
    const std::string bytes = ReadBytes(dir_ / c.name);
    EXPECT_TRUE(bytes.starts_with(c.magic)) << bytes.substr(0, 4);
    const Decoded out = Decode(dir_ / c.name);
    EXPECT_EQ(out.rate, 22050);
    // FLAC and WAV must give back the very same samples. Ogg Vorbis and MP3 need only a length
    // within a tenth of a second (2205 samples at 22050 Hz) and an RMS within a quarter of the
    // WAV's.
    if (c.lossless) {
      EXPECT_TRUE(out.samples == wav.samples)
          << out.samples.size() << " against " << wav.samples.size();
    } else {
      // Lossy: as long as the render (give or take the codec's padding)
      // and about as loud.
      EXPECT_NEAR(static_cast<double>(out.samples.size()), static_cast<double>(wav.samples.size()),
                  0.1 * 22050);
      EXPECT_NEAR(Rms(out.samples), Rms(wav.samples), 0.25 * Rms(wav.samples));
    }
  }
  EXPECT_EQ(ReadBytes(dir_ / "song.WAV"), ReadBytes(dir_ / "plain.wav"))
      << "--out with .wav writes what --wav writes";
  // Names are compared sorted; a .part file left by any of the four runs would show up here.
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{"plain.wav", "song.WAV", "song.flac", "song.mp3", "song.ogg",
                                      "song.rol", "standard.bnk"}))
      << "no temporary file is left";
}

TEST_F(RenderOut, ALinkAtTheNameIsReplacedNotWrittenThrough) {
  WriteBytes(dir_ / "precious.txt", {'k', 'e', 'e', 'p'});
  // song.flac is a link to precious.txt before the run. Afterwards the name must hold a FLAC file
  // and the target its four old bytes, so the link was replaced rather than opened for writing.
  ASSERT_EQ(symlink("precious.txt", (dir_ / "song.flac").c_str()), 0);
  ASSERT_EQ(Run({"--out", "song.flac", "song.rol"}).status, 0);
  EXPECT_EQ(ReadBytes(dir_ / "precious.txt"), "keep");
  EXPECT_TRUE(ReadBytes(dir_ / "song.flac").starts_with("fLaC"));
}

TEST_F(RenderOut, ErrorsAreOneLineAndLeaveNoFile) {
  // Folders named like a song and a bank, for the directory cases below.
  ASSERT_EQ(mkdir((dir_ / "folder.rol").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "folder.bnk").c_str(), 0700), 0);
  // Usage errors exit 2 and failures while running exit 1. Each says is only part of the error
  // line, so it must appear in the line rather than equal it.
  const std::vector<Refusal> cases = {
      {{"--out", "song.aiff", "song.rol"},
       2,
       "--out takes the format from the file's extension: .wav, .flac, .ogg and .mp3, not "
       "song.aiff"},
      {{"--out", "song", "song.rol"}, 2, ".wav, .flac, .ogg and .mp3"},
      {{"--out", "out.flac", "missing.rol"}, 1, "the song missing.rol: not found"},
      {{"--out", "out.ogg", "--bank", "none.bnk", "song.rol"}, 1, "none.bnk cannot be opened"},
      {{"--out", "out.ogg", "--bank", "bk/std", "song.rol"}, 1, "bank bk/std.bnk cannot be opened"},
      {{"--out", "nowhere/out.mp3", "song.rol"}, 1, "cannot create nowhere/out.mp3.part"},
      {{"--out", "out.flac", "folder.rol"}, 1, "the song folder.rol: is a directory"},
      {{"--out", "out.flac", "--bank", "folder.bnk", "song.rol"}, 1, "folder.bnk is a directory"},
      {{"--wav", "folder.rol", "song.rol"}, 1, "folder.rol is a directory"},
      {{"--out", "out.flac", "--rate", "5", "song.rol"}, 2, "from 8000 to 192000"},
      // Refused before the encoder is opened, which would leak and print an empty line.
      {{"--out", "out.mp3", "--rate", "96000", "song.rol"}, 2, "44100 or 48000 Hz, not at 96000"},
      {{"--out", "out.flac", "--midi", "out.mid", "song.rol"}, 2, "give only one"},
  };
  // Every case goes through the fixture's Run, so it gets the program path and the test folder;
  // ExpectRefusals also checks that the folder is unchanged after each case.
  ExpectRefusals(cases, dir_, [&](std::vector<std::string> args) { return Run(args); });
}

// An output that is the song or the bank in use, under any name, would turn
// the input into what was made of it: refused before anything is written.
TEST_F(RenderOut, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  // After the rename only Standard.BNK exists, so it can be found only by a search that ignores
  // letter case.
  fs::rename(dir_ / "standard.bnk", dir_ / "Standard.BNK");  // found in any letter case
  // other.ogg holds bank bytes, so it can be given both as --bank and as --out.
  fs::copy_file(dir_ / "Standard.BNK", dir_ / "other.ogg");
  // The song can be reached under other names: the symbolic link song.flac, the hard link
  // hard.mid, and ./song.rol or SONG.ROL in the cases.
  ASSERT_EQ(symlink("song.rol", (dir_ / "song.flac").c_str()), 0);
  ASSERT_EQ(link((dir_ / "song.rol").c_str(), (dir_ / "hard.mid").c_str()), 0);
  // The contents are saved so the checks after the refusals can tell that nothing was overwritten.
  const std::string song = ReadBytes(dir_ / "song.rol");
  const std::string bank = ReadBytes(dir_ / "Standard.BNK");
  // Two expected lines stop after "the input ", so they hold without fixing in which letter case
  // the input's name is shown.
  const std::vector<Refusal> cases = {
      {{"--midi", "song.rol", "song.rol"}, 1, "the output song.rol is the input song.rol"},
      {{"--wav", "song.rol", "song.rol"}, 1, "the output song.rol is the input song.rol"},
      {{"--wav", "./song.rol", "SONG.ROL"}, 1, "the output ./song.rol is the input "},
      {{"--midi", "hard.mid", "song.rol"}, 1, "the output hard.mid is the input song.rol"},
      {{"--out", "song.flac", "song.rol"}, 1, "the output song.flac is the input song.rol"},
      {{"--wav", "Standard.BNK", "song.rol"}, 1, "the output Standard.BNK is the input "},
      {{"--out", "other.ogg", "--bank", "other.ogg", "song.rol"},
       1,
       "the output other.ogg is the input other.ogg"},
  };
  ExpectRefusals(cases, dir_, [&](std::vector<std::string> args) { return Run(args); });
  EXPECT_EQ(ReadBytes(dir_ / "song.rol"), song);
  EXPECT_EQ(ReadBytes(dir_ / "Standard.BNK"), bank);
  EXPECT_EQ(ReadBytes(dir_ / "other.ogg"), bank);
  // The link is still a link, not a file written in its place.
  EXPECT_TRUE(fs::is_symlink(dir_ / "song.flac"));
}

TEST_F(RenderOut, AMissingSoundFileLibraryIsOneLineNamingIt) {
  ASSERT_EQ(mkdir((dir_ / "libraries").c_str(), 0700), 0);
  // An empty file under the library's name on LD_LIBRARY_PATH is found first and cannot be loaded
  // as a library, so FLAC output fails.
  WriteBytes(dir_ / "libraries/libsndfile.so.1", {});
  // Taken after the libraries folder is made, so only files added by the run would make the names
  // differ.
  const std::vector<std::string> before = dir_.Names();
  const ProgramResult r = RunProgram({SONGPLAY_BINARY, "--out", "song.flac", "song.rol"},
                                     dir_.path(), -1, {"LD_LIBRARY_PATH=" + (dir_ / "libraries")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("songplay: cannot write song.flac: ")) << r.err;
  EXPECT_NE(r.err.find("libsndfile.so.1"), std::string::npos) << r.err;
  // Exactly one newline on standard error: the whole failure fits on one line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(dir_.Names(), before);
  // A WAV file needs no library.
  EXPECT_EQ(RunProgram({SONGPLAY_BINARY, "--out", "song.wav", "song.rol"}, dir_.path(), -1,
                       {"LD_LIBRARY_PATH=" + (dir_ / "libraries")})
                .status,
            0);
}

TEST_F(RenderOut, ProgressLineOnATerminal) {
  // The pty becomes standard error only; standard input stays /dev/null and standard output stays
  // off the terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  std::string shown;
  // The drain thread empties the master side while the program runs, so the program's writes never
  // block on a full pty buffer.
  std::thread drain([&] {
    char buffer[256];
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
  });
  const ProgramResult r = Run({"--out", "song.ogg", "song.rol"}, slave);
  // Closing the last open slave descriptor is what makes the drain thread's read fail and the
  // thread end.
  close(slave);
  drain.join();
  close(master);
  EXPECT_EQ(r.status, 0);
  // Four beats at 120 a minute.
  EXPECT_NE(shown.find(" s of 2.0 s"), std::string::npos) << shown;
  // \r returns to the start of the line and \x1b[K erases to its end, so the progress line leaves
  // nothing on the screen.
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << "cleared at the end: " << shown;
}

}  // namespace
}  // namespace songplay::testing
