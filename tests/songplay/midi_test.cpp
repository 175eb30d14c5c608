// songplay --midi, read back by an independent reader (mido) and played by a
// real synthesiser (fluidsynth): tracks, channels, programs, drum notes,
// volumes, bends with their range, and note onsets to the millisecond of the
// tempo map the driver plays by.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "songplay/midi_file.h"
#include "tests/songplay/program_run.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;

// One line of midi_events.py.
struct Event {
  int track = 0;
  long tick = 0;
  double ms = 0;
  std::string kind;
  std::vector<long> values;
  std::string text;  // of the name events
};

struct MidiRead {
  int type = 0;
  int tracks = 0;
  int ticks_per_beat = 0;
  std::vector<Event> events;

  std::vector<Event> Of(int track, const std::string& kind) const {
    std::vector<Event> found;
    for (const Event& e : events) {
      if (e.track == track && e.kind == kind) found.push_back(e);
    }
    return found;
  }
  std::string TrackName(int track) const {
    const std::vector<Event> names = Of(track, "track_name");
    return names.empty() ? "" : names.front().text;
  }
};

MidiRead ReadWithMido(const std::string& path) {
  MidiRead read;
  const std::string command =
      std::string("/usr/bin/python3 '") + MIDI_EVENTS_SCRIPT + "' '" + path + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << text;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    if (line.starts_with("header ")) {
      std::string header;
      words >> header >> read.type >> read.tracks >> read.ticks_per_beat;
      continue;
    }
    Event e;
    words >> e.track >> e.tick >> e.ms >> e.kind;
    if (e.kind == "track_name" || e.kind == "instrument_name") {
      std::getline(words >> std::ws, e.text);
    } else {
      for (long v; words >> v;) e.values.push_back(v);
    }
    read.events.push_back(e);
  }
  return read;
}

BankDescription TestBank() {
  BankDescription bank;
  for (const char* name : {"PIANO", "FLUTE", "ZQX", "BDRUM", "SNARE", "TOM", "CYMBAL", "HIHAT"}) {
    bank.instruments.push_back(Instrument(name, 1));
  }
  return bank;
}

// Four ticks a beat; 120 beats a minute until tick 8, then 1.5 times that.
RolSong TestSong(uint8_t voice_mode) {
  RolSong song;
  song.time_base = 4;
  song.voice_mode = voice_mode;
  song.base_tempo = 120.0f;
  song.tempo = {{8, 1.5f}};
  RolVoice& lead = song.voices[0];
  lead.instruments = {{0, "PIANO"}, {8, "FLUTE"}, {12, "GONE"}};  // GONE: not in the bank
  lead.notes = {{60, 4}, {0, 4}, {64, 4}, {67, 8}};
  lead.volumes = {{4, 0.5f}};
  lead.pitches = {{12, 1.25f}, {14, 4.0f}};  // +0.25 and +3 half-tones
  song.voices[1].instruments = {{0, "ZQX"}};
  song.voices[1].notes = {{0, 2}, {72, 2}};
  song.voices[2].instruments = {{0, "FLUTE"}};  // no notes: no track
  const char* drums[] = {"BDRUM", "SNARE", "TOM", "CYMBAL", "HIHAT"};
  for (int d = 0; d < 5; ++d) {
    song.voices[6 + d].instruments = {{0, drums[d]}};
    song.voices[6 + d].notes = {{0, static_cast<int16_t>(d + 1)}, {48, 2}};
  }
  song.voices[7].volumes = {{0, 0.5f}};
  return song;
}

// Where the driver sounds a tick of the test song.
double TickMs(long tick) {
  return tick < 8 ? tick * 125.0 : 1000.0 + (tick - 8) * 1000.0 / 12;
}

class MidiTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(dir_ / "standard.bnk", WriteBank(TestBank())); }
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), SONGPLAY_BINARY);
    return RunProgram(args, dir_.path());
  }
  TempFolder dir_;
};

TEST_F(MidiTest, PercussiveSongReadBackByAnotherReader) {
  WriteBytes(dir_ / "song.rol", WriteRol(TestSong(0)));
  const ProgramResult r = Run({"--midi", "song.mid", "song.rol"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const MidiRead midi = ReadWithMido(dir_ / "song.mid");
  EXPECT_EQ(midi.type, 1);
  EXPECT_EQ(midi.ticks_per_beat, 4);
  // The tempo track, voices 0 and 1, and the five drums.
  ASSERT_EQ(midi.tracks, 8);

  const std::vector<Event> tempo = midi.Of(0, "tempo");
  ASSERT_EQ(tempo.size(), 2u);
  EXPECT_EQ(tempo[0].tick, 0);
  EXPECT_EQ(tempo[0].values[0], 500000);
  EXPECT_EQ(tempo[1].tick, 8);
  EXPECT_EQ(tempo[1].values[0], 333333);
  EXPECT_EQ(midi.TrackName(0), "song.rol");

  // Voice 0: its notes where the driver plays them, rests left out.
  EXPECT_EQ(midi.TrackName(1), "Voice 0: PIANO, FLUTE");
  const std::vector<Event> on = midi.Of(1, "note_on");
  const std::vector<Event> off = midi.Of(1, "note_off");
  ASSERT_EQ(on.size(), 3u);
  ASSERT_EQ(off.size(), 3u);
  const long onsets[] = {0, 8, 12};
  const long ends[] = {4, 12, 20};
  const long notes[] = {60, 64, 67};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(on[i].values, (std::vector<long>{0, notes[i], 100}));
    EXPECT_EQ(on[i].tick, onsets[i]);
    EXPECT_NEAR(on[i].ms, TickMs(onsets[i]), 1.0);
    EXPECT_NEAR(off[i].ms, TickMs(ends[i]), 1.0);
    EXPECT_EQ(off[i].values[1], notes[i]);
  }
  // Programs from the instrument names; the name the bank lacks changes nothing.
  const std::vector<Event> programs = midi.Of(1, "program");
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0].values, (std::vector<long>{0, 0}));   // piano
  EXPECT_EQ(programs[1].values, (std::vector<long>{0, 73}));  // flute
  EXPECT_EQ(programs[1].tick, 8);
  const std::vector<Event> names = midi.Of(1, "instrument_name");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].text, "FLUTE");
  // Full volume from the start, half from tick 4.
  std::vector<std::pair<long, long>> volumes;
  std::map<long, long> rpn;
  for (const Event& e : midi.Of(1, "cc")) {
    if (e.values[1] == 7) volumes.push_back({e.tick, e.values[2]});
    if (e.tick == 0) rpn[e.values[1]] = e.values[2];
  }
  EXPECT_EQ(volumes, (std::vector<std::pair<long, long>>{{0, 127}, {4, 64}}));
  // The bend range (RPN 0) covers the widest bend, 3 half-tones.
  EXPECT_EQ(rpn[101], 127) << "the RPN is closed after use";
  EXPECT_EQ(rpn[6], 3);
  const std::vector<Event> bends = midi.Of(1, "bend");
  ASSERT_EQ(bends.size(), 2u);
  EXPECT_EQ(bends[0].tick, 12);
  EXPECT_NEAR(bends[0].values[1] * 3.0 / 8192, 0.25, 0.001);
  EXPECT_NEAR(bends[1].values[1] * 3.0 / 8192, 3.0, 0.001);

  // An instrument the table does not know is program 0.
  EXPECT_EQ(midi.TrackName(2), "Voice 1: ZQX");
  EXPECT_EQ(midi.Of(2, "program")[0].values, (std::vector<long>{1, 0}));
  EXPECT_EQ(midi.Of(2, "note_on")[0].tick, 2);

  // The drums on channel 10 with the General MIDI kit's notes; the snare's
  // volume is its velocity.
  const char* drum_names[] = {"Voice 6 (bass drum): BDRUM", "Voice 7 (snare drum): SNARE",
                              "Voice 8 (tom-tom): TOM", "Voice 9 (cymbal): CYMBAL",
                              "Voice 10 (hi-hat): HIHAT"};
  const long drum_notes[] = {36, 38, 45, 49, 42};
  for (int d = 0; d < 5; ++d) {
    SCOPED_TRACE(drum_names[d]);
    EXPECT_EQ(midi.TrackName(3 + d), drum_names[d]);
    const std::vector<Event> hits = midi.Of(3 + d, "note_on");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].values, (std::vector<long>{9, drum_notes[d], d == 1 ? 64 : 127}));
    EXPECT_EQ(hits[0].tick, d + 1);
    EXPECT_TRUE(midi.Of(3 + d, "program").empty());
  }
}

TEST_F(MidiTest, NineVoiceSongsHaveNoDrumsAndNoVoicesNineAndTen) {
  WriteBytes(dir_ / "song.rol", WriteRol(TestSong(1)));
  ASSERT_EQ(Run({"--midi", "song.mid", "song.rol"}).status, 0);
  const MidiRead midi = ReadWithMido(dir_ / "song.mid");
  // The tempo track, voices 0, 1, 6, 7 and 8.
  ASSERT_EQ(midi.tracks, 6);
  for (int track = 3; track < 6; ++track) {
    const int voice = track + 3;
    EXPECT_EQ(midi.TrackName(track).substr(0, 8), "Voice " + std::to_string(voice) + ":");
    const std::vector<Event> on = midi.Of(track, "note_on");
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].values, (std::vector<long>{voice, 48, 100}));
  }
}

TEST_F(MidiTest, ASynthesiserPlaysTheFile) {
  WriteBytes(dir_ / "song.rol", WriteRol(TestSong(0)));
  ASSERT_EQ(Run({"--midi", "song.mid", "song.rol"}).status, 0);
  const ProgramResult played =
      RunProgram({"/usr/bin/fluidsynth", "-n", "-i", "-q", "-F", dir_ / "synth.wav", "-r", "22050",
                  "/usr/share/sounds/sf2/TimGM6mb.sf2", dir_ / "song.mid"},
                 dir_.path());
  ASSERT_EQ(played.status, 0) << played.out << played.err;
  SF_INFO info{};
  SNDFILE* file = sf_open((dir_ / "synth.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << played.out << played.err;
  std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
  sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  // The song lasts 2.33 s; the synthesiser lets the last notes (a crash
  // cymbal among them) ring out after it.
  const double seconds = static_cast<double>(info.frames) / info.samplerate;
  EXPECT_GT(seconds, 2.3);
  const size_t song_end = static_cast<size_t>(2.33 * info.samplerate) * info.channels;
  short peak = 0;
  for (size_t i = 0; i < std::min(song_end, samples.size()); ++i) {
    peak = std::max<short>(peak, static_cast<short>(std::abs(samples[i])));
  }
  EXPECT_GT(peak, 1000) << "the synthesiser played the song";
}

TEST_F(MidiTest, TemposTooSlowForATempoEventKeepTheirTiming) {
  // 2 beats a minute: a beat of 30 s is more than a tempo event holds.
  RolSong song;
  song.time_base = 4;
  song.base_tempo = 2.0f;
  song.voices[0].notes = {{0, 1}, {60, 2}};
  WriteBytes(dir_ / "slow.rol", WriteRol(song));
  ASSERT_EQ(Run({"--midi", "slow.mid", "slow.rol"}).status, 0);
  const MidiRead midi = ReadWithMido(dir_ / "slow.mid");
  ASSERT_EQ(midi.Of(1, "note_on").size(), 1u);
  EXPECT_NEAR(midi.Of(1, "note_on")[0].ms, 7500.0, 1.0);
  EXPECT_NEAR(midi.Of(1, "note_off")[0].ms, 22500.0, 1.0);
}

TEST(MidiFile, AGapLongerThanOneDeltaTimeKeepsItsLength) {
  TempFolder dir;
  MidiTrack track;
  const int64_t far = 0x0FFFFFFF + 5;  // one more than four bytes of delta time hold
  track.Add(far, 0, {0x90, 60, 100});
  track.Add(far + 1, 0, {0x80, 60, 64});
  WriteBytes(dir / "gap.mid", WriteMidiFile(4, {track}));
  const MidiRead midi = ReadWithMido(dir / "gap.mid");
  ASSERT_EQ(midi.Of(0, "note_on").size(), 1u);
  EXPECT_EQ(midi.Of(0, "note_on")[0].tick, far);
  EXPECT_EQ(midi.Of(0, "note_off")[0].tick, far + 1);
}

TEST_F(MidiTest, ErrorsAreOneLineAndLeaveNoFile) {
  WriteBytes(dir_ / "song.rol", WriteRol(TestSong(0)));
  WriteBytes(dir_ / "short.rol", std::vector<uint8_t>(150, 0));
  ASSERT_EQ(mkdir((dir_ / "folder.rol").c_str(), 0700), 0);
  const std::vector<Refusal> cases = {
      {{"--midi", "out.mid", "folder.rol"}, 1, "the song folder.rol: is a directory"},
      {{"--midi", "folder.rol", "song.rol"}, 1, "folder.rol is a directory"},
      {{"--midi", "out.mid", "missing.rol"}, 1, "the song missing.rol: not found"},
      {{"--midi", "out.mid", "short.rol"}, 1, "short.rol is not a ROL song"},
      {{"--midi", "out.mid", "--bank", "none.bnk", "song.rol"}, 1, "none.bnk cannot be opened"},
      {{"--midi", "out.mid", "--bank", "bk/std", "song.rol"},
       1,
       "bank bk/std.bnk cannot be opened"},
      {{"--midi", "nowhere/out.mid", "song.rol"}, 1, "cannot create nowhere/out.mid.part"},
      {{"--midi", "out.mid"}, 2, "--midi needs the song to write"},
      {{"--midi", "out.mid", "--wav", "out.wav", "song.rol"}, 2, "give only one"},
      {{"--midi", "out.mid", "--rate", "22050", "song.rol"}, 2, "--rate is the rate of the file"},
  };
  ExpectRefusals(cases, dir_, [&](std::vector<std::string> args) { return Run(args); });
}

}  // namespace
}  // namespace songplay::testing
