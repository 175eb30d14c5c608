// songplay --make-rol, run as a user runs it: songs of our own written with
// --midi and made back into ROL songs give the driver the same calls at the
// same beats (and --wav the same samples); MIDI files made by another writer
// (mido, committed with the script that made them) come out at their times,
// with their length and the instruments the rules give; broken files are
// refused in one line with nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_song.h"
#include "platform/host/dos_posix.h"
#include "song/memory_files.h"
#include "song/song_length.h"
#include "song/song_sniff.h"
#include "songplay/midi_file.h"
#include "songplay/player.h"
#include "songplay/song_notation.h"
#include "tests/songplay/program_run.h"
#include "tools/bnk_writer.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
using sounddrv::Beats;

constexpr double kOneVolumeStep = 1.0 / 128;
constexpr double kOneBendStep = 0.01;
constexpr int kFirstDrum = 6;

BankDescription TestBank() {
  BankDescription bank;
  int8_t tag = 1;
  for (const char* name : {"PIANO", "FLUTE", "BASS", "STRINGS", "ORGAN", "ZQX", "VIOLIN", "BDRUM",
                           "SNARE", "TOM", "CYMBAL", "HIHAT"}) {
    bank.instruments.push_back(Instrument(name, tag++));
  }
  return bank;
}

// The calls the player makes for a song, written down by the notating driver.
SongNotation Notate(const std::string& rol_path, const std::string& bank_path) {
  song::MemoryFiles dos;
  const std::string rol = ReadBytes(rol_path);
  const std::string bank = ReadBytes(bank_path);
  dos.Add("song.rol", std::vector<uint8_t>(rol.begin(), rol.end()));
  dos.Add("standard.bnk", std::vector<uint8_t>(bank.begin(), bank.end()));
  NotatingDriver notating;
  InitPlayer(dos, 0, notating);
  EXPECT_EQ(LoadSong("song.rol", "standard.bnk"), song::kSongReady);
  while (FeedEvents() == 1) {
  }
  EndSong();
  return notating.Notation();
}

// The tempo at each time it changes: later calls at one time win, repeats
// change nothing.
std::vector<std::pair<Beats, int>> TempoMap(const SongNotation& n) {
  std::vector<std::pair<Beats, int>> map;
  for (const NotatedTempo& t : n.tempo) {
    if (!map.empty() && map.back().first == t.time) map.pop_back();
    if (map.empty() || map.back().second != t.bpm) map.push_back({t.time, t.bpm});
  }
  return map;
}

std::vector<NotatedEvent> Of(const std::vector<NotatedEvent>& events, NotatedKind kind) {
  std::vector<NotatedEvent> found;
  for (const NotatedEvent& e : events) {
    if (e.kind == kind) found.push_back(e);
  }
  return found;
}

// A volume or bend as it stands at `time`.
double ValueAt(const std::vector<NotatedEvent>& events, Beats time, double start) {
  double value = start;
  for (const NotatedEvent& e : events) {
    if (e.time > time) break;
    value = e.kind == NotatedKind::kVolume ? e.volume : e.bend;
  }
  return value;
}

// The instrument each time a voice's instrument changes.
std::vector<std::pair<Beats, std::string>> Instruments(const std::vector<NotatedEvent>& events) {
  std::vector<std::pair<Beats, std::string>> changes;
  for (const NotatedEvent& e : Of(events, NotatedKind::kInstrument)) {
    if (changes.empty() || changes.back().second != e.instrument) {
      changes.push_back({e.time, e.instrument});
    }
  }
  return changes;
}

// The same calls at the same beats: notes, instruments and tempos exactly,
// volumes and bends within a step of the driver's scale wherever either
// changes. Drums keep their times and lengths; their note is the drum's own.
void ExpectSameCalls(const SongNotation& a, const SongNotation& b) {
  EXPECT_EQ(a.percussive, b.percussive);
  EXPECT_EQ(TempoMap(a), TempoMap(b));
  for (int voice = 0; voice < sounddrv::kVoiceCount; ++voice) {
    SCOPED_TRACE("voice " + std::to_string(voice));
    const bool drum = a.percussive && voice >= kFirstDrum;
    const std::vector<NotatedEvent> notes_a = Of(a.voices[voice], NotatedKind::kNote);
    const std::vector<NotatedEvent> notes_b = Of(b.voices[voice], NotatedKind::kNote);
    ASSERT_EQ(notes_a.size(), notes_b.size());
    for (size_t i = 0; i < notes_a.size(); ++i) {
      EXPECT_EQ(notes_a[i].time, notes_b[i].time) << "note " << i;
      EXPECT_EQ(notes_a[i].length, notes_b[i].length) << "note " << i;
      if (!drum) EXPECT_EQ(notes_a[i].pitch, notes_b[i].pitch) << "note " << i;
    }
    if (notes_a.empty()) continue;
    EXPECT_EQ(Instruments(a.voices[voice]), Instruments(b.voices[voice]));
    const std::vector<NotatedEvent> volume_a = Of(a.voices[voice], NotatedKind::kVolume);
    const std::vector<NotatedEvent> volume_b = Of(b.voices[voice], NotatedKind::kVolume);
    const std::vector<NotatedEvent> bend_a = Of(a.voices[voice], NotatedKind::kBend);
    const std::vector<NotatedEvent> bend_b = Of(b.voices[voice], NotatedKind::kBend);
    std::vector<Beats> times;
    for (const auto* list : {&notes_a, &volume_a, &volume_b, &bend_a, &bend_b}) {
      for (const NotatedEvent& e : *list) {
        // A drum's loudness is heard only where it is struck.
        if (!drum || e.kind == NotatedKind::kNote) times.push_back(e.time);
      }
    }
    for (Beats t : times) {
      EXPECT_NEAR(ValueAt(volume_a, t, 1.0), ValueAt(volume_b, t, 1.0), kOneVolumeStep + 1e-9)
          << "volume at beat " << t / 4294967296.0;
      EXPECT_NEAR(ValueAt(bend_a, t, 0.0), ValueAt(bend_b, t, 0.0), kOneBendStep + 1e-9)
          << "bend at beat " << t / 4294967296.0;
    }
  }
}

// Several instruments, instrument changes between and during notes, an
// instrument the General MIDI table does not know, tempo changes, volumes
// and bends; nine voices.
RolSong ChangingSong() {
  RolSong song;
  song.time_base = 4;
  song.voice_mode = 1;
  song.base_tempo = 100.0f;
  song.tempo = {{16, 1.5f}, {40, 0.75f}};
  RolVoice& lead = song.voices[0];
  lead.instruments = {{0, "PIANO"}, {16, "FLUTE"}};
  lead.notes = {{60, 4}, {62, 4}, {0, 4}, {64, 4}, {65, 8}, {67, 4}, {69, 16}};
  lead.volumes = {{8, 0.5f}, {20, 0.75f}};
  lead.pitches = {{24, 1.5f}, {28, 1.0f}};
  RolVoice& odd = song.voices[1];
  odd.instruments = {{0, "ZQX"}, {20, "ORGAN"}};  // during the note at 16
  odd.notes = {{0, 2}, {72, 6}, {74, 8}, {76, 8}, {77, 8}, {79, 12}};
  song.voices[2].instruments = {{0, "BASS"}};
  song.voices[2].notes = RepeatNotes({{36, 8}, {43, 8}}, 5);
  song.voices[2].volumes = {{0, 0.8f}};
  song.voices[8].instruments = {{0, "STRINGS"}};
  song.voices[8].notes = {{0, 12}, {55, 12}, {57, 12}, {59, 8}};
  return song;
}

// No volumes or bends: the same samples. A finer time base than its notes
// need, a base tempo that is no divisor of a minute.
RolSong PlainSong() {
  RolSong song;
  song.time_base = 8;
  song.voice_mode = 1;
  song.base_tempo = 97.0f;
  song.tempo = {{32, 2.0f}, {64, 0.5f}};
  song.voices[0].instruments = {{0, "PIANO"}, {48, "FLUTE"}};
  song.voices[0].notes = RepeatNotes({{60, 4}, {67, 4}, {0, 8}, {64, 8}}, 24);
  song.voices[3].instruments = {{0, "BASS"}};
  song.voices[3].notes = RepeatNotes({{40, 16}, {47, 8}, {0, 8}}, 12);
  return song;
}

// A triplet grid: three ticks a beat, whose lengths the driver counts in
// beats that are not exact, with an instrument and a volume changing where a
// note starts (tick 9, after notes of 2, 3 and 4 ticks).
RolSong TripletSong() {
  RolSong song;
  song.time_base = 3;
  song.voice_mode = 1;
  song.base_tempo = 90.0f;
  song.voices[0].instruments = {{0, "PIANO"}, {9, "STRINGS"}, {18, "FLUTE"}};
  song.voices[0].notes = RepeatNotes({{60, 2}, {64, 3}, {67, 4}}, 9);
  song.voices[0].volumes = {{9, 0.5f}};
  return song;
}

class MakeRolTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(dir_ / "standard.bnk", WriteBank(TestBank())); }
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), SONGPLAY_BINARY);
    return RunProgram(args, dir_.path());
  }
  // --midi, then --make-rol of what it wrote.
  ProgramResult RoundTrip(const RolSong& song) {
    WriteBytes(dir_ / "song.rol", WriteRol(song));
    const ProgramResult midi = Run({"--midi", "x.mid", "song.rol"});
    EXPECT_EQ(midi.status, 0) << midi.err;
    return Run({"--make-rol", "back.rol", "x.mid"});
  }
  TempFolder dir_;
};

TEST_F(MakeRolTest, SongsOfOurOwnComeBackAsTheSameDriverCalls) {
  const std::vector<std::pair<std::string, RolSong>> songs = {{"changing", ChangingSong()},
                                                              {"plain", PlainSong()},
                                                              {"triplets", TripletSong()},
                                                              {"demo", demo::DemoSong()}};
  for (const auto& [name, song] : songs) {
    SCOPED_TRACE(name);
    const ProgramResult r = RoundTrip(song);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("largest timing error 0.0 ms"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 0 dropped and 0 cut short"), std::string::npos) << r.err;
    ExpectSameCalls(Notate(dir_ / "song.rol", dir_ / "standard.bnk"),
                    Notate(dir_ / "back.rol", dir_ / "standard.bnk"));
  }
}

TEST_F(MakeRolTest, SongWithoutVolumesOrBendsSoundsTheSame) {
  ASSERT_EQ(RoundTrip(PlainSong()).status, 0);
  ASSERT_EQ(Run({"--wav", "song.wav", "song.rol"}).status, 0);
  ASSERT_EQ(Run({"--wav", "back.wav", "back.rol"}).status, 0);
  const std::string original = ReadBytes(dir_ / "song.wav");
  EXPECT_GT(original.size(), 100000u);
  EXPECT_TRUE(original == ReadBytes(dir_ / "back.wav")) << "the samples differ";
}

// The MIDI file named on the command line may be a pipe or a FIFO, as a song
// may: each gives the song the file itself gives.
TEST_F(MakeRolTest, AMidiFileFromAPipeGivesWhatTheFileGives) {
  ASSERT_EQ(RoundTrip(PlainSong()).status, 0);
  const std::string from_file = ReadBytes(dir_ / "back.rol");
  ASSERT_FALSE(from_file.empty());
  ASSERT_EQ(mkfifo((dir_ / "fifo.mid").c_str(), 0600), 0);
  const std::pair<std::string, std::string> pipes[] = {
      {"cat x.mid | ", "/dev/stdin"},
      {"(cat x.mid >fifo.mid &) && ", "fifo.mid"},
  };
  for (const auto& [feed, input] : pipes) {
    SCOPED_TRACE(input);
    std::filesystem::remove(dir_ / "piped.rol");
    const std::string command = "cd '" + dir_.path() + "' && " + feed + "timeout 60 '" +
                                SONGPLAY_BINARY + "' --make-rol piped.rol " + input +
                                " >/dev/null 2>err.txt";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << ReadBytes(dir_ / "err.txt");
    EXPECT_TRUE(ReadBytes(dir_ / "piped.rol") == from_file);
  }
}

TEST_F(MakeRolTest, InstrumentsNamedInTheFileComeFromTheBankThatWillPlayTheSong) {
  // --midi writes each instrument's name: ZQX, which no General MIDI word
  // names, comes back as itself; without a bank that holds it, by program.
  const ProgramResult r = RoundTrip(ChangingSong());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("songplay: x.mid: program 0 \"ZQX\": ZQX (named in the file)\n"),
            std::string::npos)
      << r.err;
  BankDescription other;
  other.instruments = {Instrument("ORGAN", 1), Instrument("GRAND", 2), Instrument("PIANO", 3)};
  WriteBytes(dir_ / "other.bnk", WriteBank(other));
  const ProgramResult again = Run({"--make-rol", "back.rol", "--bank", "other.bnk", "x.mid"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("program 0 \"ZQX\": PIANO (the same General MIDI program)\n"),
            std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("program 73 \"FLUTE\": ORGAN (the bank's first melodic instrument)"),
            std::string::npos)
      << again.err;
}

// One line of a fixture's .expected file.
struct ExpectedNote {
  int channel;
  int key;
  double start_ms;
  double end_ms;  // where the key is let go, or the pedal that held it
};

struct Expected {
  double length_ms = 0;
  std::vector<ExpectedNote> notes;
};

Expected ReadExpected(const std::string& path) {
  Expected e;
  std::ifstream in(path);
  for (std::string word; in >> word;) {
    if (word == "length") {
      in >> e.length_ms;
    } else {
      ExpectedNote n;
      in >> n.channel >> n.key >> n.start_ms >> n.end_ms;
      e.notes.push_back(n);
    }
  }
  return e;
}

double BeatsToMs(const SongNotation& n, Beats time) {
  const std::vector<std::pair<Beats, int>> map = TempoMap(n);
  double ms = 0;
  Beats at = 0;
  int bpm = sounddrv::kDefaultTempo;
  for (const auto& [t, b] : map) {
    if (t >= time) break;
    ms += static_cast<double>(t - at) / 4294967296.0 * 60000.0 / bpm;
    at = t;
    bpm = b;
  }
  return ms + static_cast<double>(time - at) / 4294967296.0 * 60000.0 / bpm;
}

// What the type finder of media players makes of a file.
song::SongLikeness Sniff(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  const song::Peek peek = [&](int64_t offset, size_t n) -> const uint8_t* {
    if (offset < 0 || static_cast<size_t>(offset) + n > bytes.size()) return nullptr;
    return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
  };
  return song::SniffSong(peek, static_cast<int64_t>(bytes.size()));
}

double ReportedError(const std::string& err) {
  const size_t at = err.find("largest timing error ");
  return at == std::string::npos ? 1e9 : std::stod(err.substr(at + 21));
}

int ReportedDropped(const std::string& err) {
  const size_t at = err.find(" notes, ");
  return at == std::string::npos ? -1 : std::stoi(err.substr(at + 8));
}

TEST_F(MakeRolTest, MidiFilesFromAnotherWriterKeepTheirTimesAndLength) {
  for (const std::string name : {"type0", "type1"}) {
    SCOPED_TRACE(name);
    const std::string fixture = FB_SOURCE_DIR "/tests/songplay/midi_fixtures/" + name;
    const std::string midi = ReadBytes(fixture + ".mid");
    WriteBytes(dir_ / "in.mid", std::vector<uint8_t>(midi.begin(), midi.end()));
    const ProgramResult r = Run({"--make-rol", "out.rol", "in.mid"});
    ASSERT_EQ(r.status, 0) << r.err;
    const double error_ms = ReportedError(r.err);
    EXPECT_LT(error_ms, 5.0) << r.err;
    const Expected expected = ReadExpected(fixture + ".expected");

    platform::host::PosixDos dos;
    const song::SongMeasure measure = song::MeasureSong(dos, dir_ / "out.rol");
    EXPECT_NEAR(measure.seconds * 1000, expected.length_ms, 10.0);
    EXPECT_EQ(Sniff(dir_ / "out.rol"), song::SongLikeness::kWhole);

    // Every note not reported as dropped starts and ends at its time (none
    // is cut short in these files): melodic notes on any melodic voice,
    // drums on the drum their key stands for.
    EXPECT_NE(r.err.find(" dropped and 0 cut short"), std::string::npos) << r.err;
    const SongNotation n = Notate(dir_ / "out.rol", dir_ / "standard.bnk");
    const std::map<int, int> drum_of = {{36, 6}, {38, 7}, {39, 7}, {42, 10}, {45, 8},
                                        {47, 8}, {48, 8}, {49, 9}, {50, 8}};
    std::vector<std::vector<bool>> taken(sounddrv::kVoiceCount);
    for (int v = 0; v < sounddrv::kVoiceCount; ++v) taken[v].assign(n.voices[v].size(), false);
    int missing = 0;
    for (const ExpectedNote& e : expected.notes) {
      bool found = false;
      for (int v = 0; v < sounddrv::kVoiceCount && !found; ++v) {
        const bool drum_voice = n.percussive && v >= kFirstDrum;
        if (e.channel == 9 ? drum_of.at(e.key) != v : drum_voice) continue;
        for (size_t i = 0; i < n.voices[v].size() && !found; ++i) {
          const NotatedEvent& got = n.voices[v][i];
          if (taken[v][i] || got.kind != NotatedKind::kNote) continue;
          if (!drum_voice && got.pitch + 60 != e.key) continue;
          if (std::abs(BeatsToMs(n, got.time) - e.start_ms) <= error_ms + 0.05) {
            taken[v][i] = found = true;
            // Held by the sustain pedal, a note ends as the pedal comes up.
            EXPECT_NEAR(BeatsToMs(n, got.time + got.length), e.end_ms, error_ms + 0.05)
                << "channel " << e.channel << " key " << e.key << " at " << e.start_ms;
          }
        }
      }
      missing += !found;
    }
    EXPECT_EQ(missing, ReportedDropped(r.err)) << r.err;
  }
}

TEST_F(MakeRolTest, InstrumentsFollowProgramFamilyAndBankOrder) {
  const std::string midi = ReadBytes(FB_SOURCE_DIR "/tests/songplay/midi_fixtures/type0.mid");
  WriteBytes(dir_ / "in.mid", std::vector<uint8_t>(midi.begin(), midi.end()));
  const ProgramResult r = Run({"--make-rol", "out.rol", "in.mid"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {
           "in.mid: program 0: PIANO (the same General MIDI program)\n",
           "in.mid: program 33: BASS (the same family: basses)\n",
           "in.mid: program 41: VIOLIN (the same family: strings)\n",
           "in.mid: program 80: PIANO (the bank's first melodic instrument)\n",
           "in.mid: program 0 \"FLUTE\": FLUTE (named in the file)\n",
           "in.mid: bass drum: BDRUM (named for the drum)\n",
           "in.mid: tom-tom: TOM (named for the drum)\n",
       }) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
  }
  EXPECT_NE(r.err.find("percussive: 6 melodic voices"), std::string::npos) << r.err;
}

TEST_F(MakeRolTest, BendsPastTheTrackLimitAreThinnedWithoutAStep) {
  // A vibrato with a new bend on every tick of a long note: 19200 bends, more
  // than the 10920 a pitch track holds; then a last bend that settles.
  MidiTrack track;
  constexpr int kTicks = 96 * 200;
  track.Add(0, 1, {0x90, 60, 100});
  for (int t = 1; t < kTicks; ++t) {
    const int wheel = 8192 + static_cast<int>(std::lround(4000 * std::sin(t * 2 * M_PI / 480)));
    track.Add(t, 1, {0xE0, static_cast<uint8_t>(wheel & 0x7F), static_cast<uint8_t>(wheel >> 7)});
  }
  track.Add(kTicks, 1, {0xE0, 0, 0x50});  // 2048 above the centre: half a half-tone
  track.Add(kTicks + 96, 0, {0x80, 60, 0});
  WriteBytes(dir_ / "vibrato.mid", WriteMidiFile(96, {track}));
  const ProgramResult r = Run({"--make-rol", "out.rol", "vibrato.mid"});
  ASSERT_EQ(r.status, 0) << r.err;

  const SongNotation n = Notate(dir_ / "out.rol", dir_ / "standard.bnk");
  const std::vector<NotatedEvent> bends = Of(n.voices[0], NotatedKind::kBend);
  EXPECT_LE(bends.size(), 10920u);
  EXPECT_GT(bends.size(), 1000u);
  double largest_step = 0;
  for (size_t i = 1; i + 1 < bends.size(); ++i) {  // the last step is the file's own
    largest_step = std::max(largest_step, std::abs(bends[i].bend - bends[i - 1].bend));
  }
  // A vibrato of ±0.98 half-tones in steps no one hears as steps.
  EXPECT_LT(largest_step, 0.1);
  EXPECT_NEAR(bends.back().bend, 0.5, kOneBendStep);
}

TEST_F(MakeRolTest, ChangesThatAllSettleStillFitTheTrack) {
  // A tremolo of the channel volume, a change every other tick for 24000
  // ticks (a note on an odd tick keeps the grid at one tick): each change
  // holds for a tick, and there are 12000 of them.
  MidiTrack track;
  track.Add(0, 1, {0x90, 60, 100});
  track.Add(1, 1, {0x91, 72, 100});
  track.Add(2, 0, {0x81, 72, 0});
  for (int t = 0; t < 24000; t += 2) {
    track.Add(t, 1, {0xB0, 7, static_cast<uint8_t>(t % 4 == 0 ? 100 : 110)});
  }
  track.Add(24000, 0, {0x80, 60, 0});
  WriteBytes(dir_ / "tremolo.mid", WriteMidiFile(96, {track}));
  const ProgramResult r = Run({"--make-rol", "out.rol", "tremolo.mid"});
  ASSERT_EQ(r.status, 0) << r.err;
  platform::host::PosixDos dos;
  EXPECT_TRUE(song::MeasureSong(dos, dir_ / "out.rol").readable);
  const SongNotation n = Notate(dir_ / "out.rol", dir_ / "standard.bnk");
  const std::vector<NotatedEvent> volumes = Of(n.voices[0], NotatedKind::kVolume);
  EXPECT_LE(volumes.size(), 10920u);
  EXPECT_GT(volumes.size(), 1u);
  EXPECT_EQ(Of(n.voices[0], NotatedKind::kNote).size(), 1u);
}

TEST_F(MakeRolTest, AFineGridKeepsToWhatReadersTakeAsASong) {
  // Notes on single ticks of 1920 a quarter note: the song holds them all
  // exactly, in beats of at most 1000 ticks.
  MidiTrack track;
  track.AddTempo(0, 0, 500000);
  for (int i = 0; i < 16; ++i) {
    track.Add(i * 1921, 1, {0x90, static_cast<uint8_t>(60 + i), 100});
    track.Add(i * 1921 + 1000, 0, {0x80, static_cast<uint8_t>(60 + i), 0});
  }
  WriteBytes(dir_ / "fine.mid", WriteMidiFile(1920, {track}));
  const ProgramResult r = Run({"--make-rol", "out.rol", "fine.mid"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("time base 960 ticks a beat at 240 beats a minute; largest timing error "
                       "0.0 ms"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Sniff(dir_ / "out.rol"), song::SongLikeness::kWhole);
}

TEST_F(MakeRolTest, TemposOfNoWholeBeatsAMinuteKeepTheirTimes) {
  // 93.75 quarter notes a minute, then 100: a beat of a sixteenth makes both
  // whole (375 and 400 a minute). An end of track far beyond what any tick
  // holds is silence the song leaves out.
  MidiTrack track;
  track.AddTempo(0, 0, 640000);
  track.AddTempo(16 * 96, 0, 600000);
  std::vector<double> onsets_ms;
  for (int i = 0; i < 32; ++i) {
    track.Add(i * 96, 1, {0x90, static_cast<uint8_t>(60 + i % 12), 100});
    track.Add(i * 96 + 48, 0, {0x80, static_cast<uint8_t>(60 + i % 12), 0});
    onsets_ms.push_back(i < 16 ? i * 640.0 : 16 * 640.0 + (i - 16) * 600.0);
  }
  track.AddText(96 * 40000, 1, 0x01, "the end, much later");
  WriteBytes(dir_ / "odd.mid", WriteMidiFile(96, {track}));
  const ProgramResult r = Run({"--make-rol", "out.rol", "odd.mid"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("time base 1 ticks a beat at 375 beats a minute; largest timing error "
                       "0.0 ms"),
            std::string::npos)
      << r.err;
  const SongNotation n = Notate(dir_ / "out.rol", dir_ / "standard.bnk");
  const std::vector<NotatedEvent> notes = Of(n.voices[0], NotatedKind::kNote);
  ASSERT_EQ(notes.size(), onsets_ms.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    EXPECT_NEAR(BeatsToMs(n, notes[i].time), onsets_ms[i], 0.05) << "note " << i;
  }
  EXPECT_EQ(Sniff(dir_ / "out.rol"), song::SongLikeness::kWhole);
  platform::host::PosixDos dos;
  EXPECT_NEAR(song::MeasureSong(dos, dir_ / "out.rol").seconds * 1000,
              16 * 640.0 + 15 * 600.0 + 300.0, 0.05);
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A header chunk and one track chunk holding `events`, its length as given.
std::vector<uint8_t> Midi(uint16_t format, uint16_t division, std::vector<uint8_t> events,
                          std::optional<uint32_t> length = std::nullopt) {
  std::vector<uint8_t> out = Bytes("MThd");
  out.insert(out.end(), {0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0, 1,
                         static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)});
  const uint32_t n = length.value_or(static_cast<uint32_t>(events.size()));
  const std::vector<uint8_t> track = Bytes("MTrk");
  out.insert(out.end(), track.begin(), track.end());
  out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                         static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  out.insert(out.end(), events.begin(), events.end());
  return out;
}

TEST_F(MakeRolTest, BrokenFilesAreRefusedInOneLineWithNothingWritten) {
  // A note on and off, in running status, and the end of the track.
  const std::vector<uint8_t> note = {0, 0x90, 60, 100, 96, 60, 0, 0, 0xFF, 0x2F, 0};
  const std::vector<uint8_t> good = Midi(0, 96, note);
  WriteBytes(dir_ / "good.mid", good);
  WriteBytes(dir_ / "text.mid", Bytes("just some words\n"));
  WriteBytes(dir_ / "cut.mid", std::vector<uint8_t>(good.begin(), good.end() - 4));
  WriteBytes(dir_ / "short.mid", Midi(0, 96, note, 5));  // ends inside the note off
  WriteBytes(dir_ / "long.mid", Midi(0, 96, note, 4000));
  WriteBytes(dir_ / "type2.mid", Midi(2, 96, note));
  WriteBytes(dir_ / "smpte.mid", Midi(0, 0xE728, note));
  WriteBytes(dir_ / "silent.mid", Midi(0, 96, {0, 0xFF, 0x51, 3, 7, 0xA1, 0x20, 0, 0xFF, 0x2F, 0}));
  WriteBytes(dir_ / "stray.mid", Midi(0, 96, {0, 60, 100, 0, 0xFF, 0x2F, 0}));
  ExpectRefusals(
      {
          {{"--make-rol", "out.rol", "text.mid"}, 1, "text.mid: not a MIDI file"},
          {{"--make-rol", "out.rol", "cut.mid"}, 1, "cut.mid: cut short: track 1 says it holds"},
          {{"--make-rol", "out.rol", "short.mid"}, 1, "short.mid: track 1: its length ends"},
          {{"--make-rol", "out.rol", "long.mid"}, 1, "long.mid: cut short"},
          {{"--make-rol", "out.rol", "type2.mid"}, 1, "type2.mid: a type 2 MIDI file"},
          {{"--make-rol", "out.rol", "smpte.mid"}, 1, "smpte.mid: its times are in SMPTE"},
          {{"--make-rol", "out.rol", "silent.mid"}, 1, "silent.mid: it has no notes"},
          {{"--make-rol", "out.rol", "stray.mid"}, 1, "stray.mid: track 1: a data byte with no"},
          {{"--make-rol", "out.rol", "none.mid"}, 1, "none.mid: not found"},
          {{"--make-rol", "good.mid", "good.mid"}, 1, "the output good.mid is the input"},
          {{"--make-rol", "standard.bnk", "good.mid"}, 1, "the output standard.bnk is the input"},
          {{"--make-rol", "out.rol", "--bank", "no.bnk", "good.mid"}, 1, "no.bnk"},
          {{"--make-rol", "out.rol"}, 2, "--make-rol needs the MIDI file to convert"},
          {{"--make-rol", "out.rol", "--midi", "x.mid", "good.mid"}, 2, "give only one"},
      },
      dir_, [&](std::vector<std::string> args) { return Run(std::move(args)); });
  // The good file converts, found in any letter case, under exactly the
  // name given.
  const ProgramResult r = Run({"--make-rol", "Out.ROL", "GOOD.MID"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadBytes(dir_ / "Out.ROL").size(), 0u);
}

}  // namespace
}  // namespace songplay::testing
