// The song reader against files made by the ROL writer.
#include "song/song_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/memory_files.h"
#include "tools/rol_writer.h"

namespace songplay::testing {
namespace {

using namespace tools;
using namespace song;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each test writes a song with the ROL writer, loads its layout through SongReader, and then takes
// events track by track.
class SongFileTest : public ::testing::Test {
 protected:
  bool Load(const RolSong& description) { return LoadBytes(WriteRol(description)); }
  // The reader and the song are reset before each load. The file is opened into song_.handle
  // before ReadSongLayout. Reads are cleared afterwards, so the tests see only refill reads.
  bool LoadBytes(std::vector<uint8_t> bytes) {
    dos_.Add("song.rol", std::move(bytes));
    reader_.Reset();
    song_ = SongFile{};
    song_.name = "song.rol";
    EXPECT_EQ(dos_.Open("song.rol", platform::OpenMode::kRead, &song_.handle), 0);
    const bool ok = reader_.ReadSongLayout(song_);
    dos_.ClearReads();
    return ok;
  }

  // Every event of one track, taken until the track is exhausted.
  std::vector<std::string> Drain(int voice, EventKind kind) {
    // A note's time comes from PeekEventTime, because note records carry only a note and a
    // duration. The other kinds take their time from the record itself. A null from TakeEvent
    // after a successful peek is recorded as "failed".
    std::vector<std::string> out;
    int16_t time = 0;
    while (reader_.PeekEventTime(voice, kind, &time)) {
      EventRecord r = reader_.TakeEvent(voice, kind);
      if (r == nullptr) {
        out.push_back("failed");
        break;
      }
      if (kind == EventKind::kNote) {
        const NoteEvent n = DecodeNote(r);
        out.push_back(std::to_string(time) + ":" + std::to_string(n.note) + "/" +
                      std::to_string(n.duration));
      } else if (kind == EventKind::kInstrument) {
        out.push_back(std::to_string(EventTime(r)) + ":" + EventInstrumentName(r));
      } else {
        out.push_back(std::to_string(EventTime(r)) + ":" + std::to_string(EventValue(r)));
      }
    }
    return out;
  }

  song::MemoryFiles dos_{song::MemoryFiles::Logging::kOpensAndReads};
  SongReader reader_{dos_};
  SongFile song_;
};

TEST_F(SongFileTest, EveryTrackOfEveryVoiceIsFoundAndHandedOut) {
  RolSong s;
  s.time_base = 48;
  s.voice_mode = 1;
  s.base_tempo = 90.5f;
  // No tempo events: a placeholder record and the gap precede voice 0.
  s.voices[0].notes = {{60, 12}, {0, 6}, {62, 24}};
  // A name filling all 12 bytes has no zero byte.
  s.voices[0].instruments = {{0, "piano1"}, {30, "ABCDEFGHI"}, {31, "TWELVELETTER"}};
  // A note total of 0: the instrument count follows the total word's gap.
  s.voices[3].total = 0;
  s.voices[3].instruments = {{5, "flute"}};
  s.voices[3].volumes = {{0, 0.75f}};
  // The last note runs past the total and is kept whole.
  s.voices[5].total = 10;
  s.voices[5].notes = {{50, 4}, {51, 4}, {52, 4}};
  s.voices[10].pitches = {{2, 1.5f}, {4, 1.0f}};
  s.final_gap = false;
  ASSERT_TRUE(Load(s));

  EXPECT_EQ(song_.header.TimeBase(), 48);
  EXPECT_EQ(song_.header.VoiceMode(), 1);
  EXPECT_EQ(song_.header.BaseTempo(), 90.5f);
  EXPECT_THAT(Drain(0, EventKind::kTempo), ElementsAre());
  // Note times add up the durations: 0, then 0+12=12, then 12+6=18.
  EXPECT_THAT(Drain(0, EventKind::kNote), ElementsAre("0:60/12", "12:0/6", "18:62/24"));
  EXPECT_THAT(Drain(0, EventKind::kInstrument),
              ElementsAre("0:piano1", "30:ABCDEFGHI", "31:TWELVELETTER"));
  EXPECT_THAT(Drain(3, EventKind::kNote), ElementsAre());
  EXPECT_THAT(Drain(3, EventKind::kInstrument), ElementsAre("5:flute"));
  // std::to_string prints 0.75 as 0.750000.
  EXPECT_THAT(Drain(3, EventKind::kVolume), ElementsAre("0:0.750000"));
  // Voice 5 has notes at 0, 4 and 8. The third note ends at 12, past the total of 10, yet it is
  // still handed out, and note_time ends at 12.
  EXPECT_THAT(Drain(5, EventKind::kNote), ElementsAre("0:50/4", "4:51/4", "8:52/4"));
  EXPECT_EQ(reader_.Voice(5).note_time, 12);
  EXPECT_THAT(Drain(10, EventKind::kPitch), ElementsAre("2:1.500000", "4:1.000000"));
  EXPECT_THAT(Drain(1, EventKind::kTempo), ElementsAre()) << "only voice 0 has tempo events";
}

// The first 12 events are read with the layout, so a count of 12 logs no reads. A count of 13
// needs one 6-byte read. A count of 25 needs 72 bytes (12 events) and then 6, so each volume event
// takes 6 bytes.
TEST_F(SongFileTest, CountedTracksAreReadTwelveEventsAtATime) {
  for (int count : {12, 13, 25}) {
    RolSong s;
    for (int i = 0; i < count; ++i) s.voices[2].volumes.push_back({int16_t(i), 0.5f});
    s.tempo = {{0, 1.0f}};
    ASSERT_TRUE(Load(s)) << count;
    std::vector<std::string> all = Drain(2, EventKind::kVolume);
    EXPECT_EQ(all.size(), size_t(count));
    EXPECT_EQ(all.back(), std::to_string(count - 1) + ":0.500000");
    // One read per further chunk, of the events that remain (at most 12).
    std::vector<size_t> sizes;
    for (const song::ReadRecord& r : dos_.Reads()) sizes.push_back(r.count);
    if (count == 12) {
      EXPECT_THAT(sizes, ElementsAre());
    }
    if (count == 13) {
      EXPECT_THAT(sizes, ElementsAre(6u));
    }
    if (count == 25) {
      EXPECT_THAT(sizes, ElementsAre(72u, 6u));
    }
  }
}

TEST_F(SongFileTest, BrokenFilesFailTheLayout) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  RolSong cut_counted;
  cut_counted.voices[10].volumes = {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}};
  std::vector<uint8_t> cut_counted_bytes = WriteRol(cut_counted);
  // The cut ends inside the third volume event, while the layout reads the first chunk.
  cut_counted_bytes.resize(cut_counted_bytes.size() - 15 - 2 - 15 - 4);  // into the 3rd event

  RolSong negative;
  negative.voices[4].pitch_count = -1;

  RolSong never_reached;
  // The notes reach only 10 of the total of 100 before the file ends.
  never_reached.voices[10].total = 100;
  never_reached.voices[10].notes = {{60, 10}};
  std::vector<uint8_t> never_bytes = WriteRol(never_reached);

  std::vector<uint8_t> short_header(200, 0);

  const Case cases[] = {
      {"shorter than the header", short_header},
      {"a counted track cut short in its first chunk", cut_counted_bytes},
      {"a negative event count", WriteRol(negative)},
      {"note durations that never reach the total before the end", never_bytes},
  };
  for (const Case& c : cases) EXPECT_FALSE(LoadBytes(c.bytes)) << c.what;
}

TEST_F(SongFileTest, AFileEndingBetweenTracksReadsTheRestAsEmpty) {
  RolSong s;
  s.voices[0].notes = {{60, 4}};
  std::vector<uint8_t> bytes = WriteRol(s);
  // Cut right after voice 0's note track and its gap.
  bytes.resize(201 + 2 + 6 + 15 + 2 + 4 + 15);
  ASSERT_TRUE(LoadBytes(bytes));
  EXPECT_THAT(Drain(0, EventKind::kNote), ElementsAre("0:60/4"));
  EXPECT_THAT(Drain(7, EventKind::kInstrument), ElementsAre());
}

TEST_F(SongFileTest, PuttingBackANoteRestoresItsTimeAlsoAcrossARefill) {
  RolSong s;
  s.voices[1].notes = RepeatNotes({{60, 3}, {0, 5}, {64, 7}}, 70);
  ASSERT_TRUE(Load(s));
  // 64 notes fill the first window. The 65th note needs exactly one refill read.
  for (int i = 0; i < 64; ++i) ASSERT_NE(reader_.TakeEvent(1, EventKind::kNote), nullptr);
  const int16_t before = reader_.Voice(1).note_time;
  EventRecord r = reader_.TakeEvent(1, EventKind::kNote);  // the 65th comes from a refill
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(dos_.Reads().size(), 1u);
  const NoteEvent taken = DecodeNote(r);
  EXPECT_EQ(reader_.Voice(1).note_time, before + taken.duration);
  reader_.PutBackEvent(EventKind::kNote, 1);
  EXPECT_EQ(reader_.Voice(1).note_time, before);
  // After the put-back, note_index is 0, the start of the refilled window. Taking the note again
  // reads nothing more.
  EXPECT_EQ(reader_.Voice(1).note_index, 0);
  r = reader_.TakeEvent(1, EventKind::kNote);
  EXPECT_EQ(DecodeNote(r).note, taken.note);
  EXPECT_EQ(dos_.Reads().size(), 1u) << "the put-back note is served from the window";
}

TEST_F(SongFileTest, PuttingBackACountedEventAcrossARefill) {
  RolSong s;
  for (int i = 0; i < 14; ++i)
    s.voices[0].instruments.push_back({int16_t(i), "n" + std::to_string(i)});
  ASSERT_TRUE(Load(s));
  // The first 12 instruments come from the first window. The 13th, n12, comes from a refill, which
  // leaves remaining at 1. The put-back raises it to 2.
  for (int i = 0; i < 12; ++i) reader_.TakeEvent(0, EventKind::kInstrument);
  EventRecord r = reader_.TakeEvent(0, EventKind::kInstrument);
  EXPECT_EQ(EventInstrumentName(r), "n12");
  EXPECT_EQ(reader_.Voice(0).instrument.remaining, 1);
  reader_.PutBackEvent(EventKind::kInstrument, 0);
  EXPECT_EQ(reader_.Voice(0).instrument.remaining, 2);
  EXPECT_THAT(Drain(0, EventKind::kInstrument), ElementsAre("12:n12", "13:n13"));
}

TEST_F(SongFileTest, AFailedRefillGivesNothingAndChangesNothing) {
  RolSong s;
  s.voices[6].notes = RepeatNotes({{60, 1}}, 65);
  for (int i = 0; i < 13; ++i) s.voices[6].pitches.push_back({int16_t(i), 1.0f});
  ASSERT_TRUE(Load(s));
  // Both windows are used up: 64 notes of duration 1 and 12 pitch events. With reads failing,
  // TakeEvent returns null and the counters stay at 64, 64, 1 and 12.
  for (int i = 0; i < 64; ++i) reader_.TakeEvent(6, EventKind::kNote);
  for (int i = 0; i < 12; ++i) reader_.TakeEvent(6, EventKind::kPitch);
  dos_.FailReads(true);
  EXPECT_EQ(reader_.TakeEvent(6, EventKind::kNote), nullptr);
  EXPECT_EQ(reader_.TakeEvent(6, EventKind::kPitch), nullptr);
  EXPECT_EQ(reader_.Voice(6).note_time, 64);
  EXPECT_EQ(reader_.Voice(6).note_index, 64);
  EXPECT_EQ(reader_.Voice(6).pitch.remaining, 1);
  EXPECT_EQ(reader_.Voice(6).pitch.index, 12);
  // A failed take does not give the track up. Once reads work again, the rest of the track drains
  // normally.
  EXPECT_FALSE(reader_.TrackGivenUp());
  dos_.FailReads(false);
  EXPECT_THAT(Drain(6, EventKind::kNote), ElementsAre("64:60/1"));
  EXPECT_THAT(Drain(6, EventKind::kPitch), ElementsAre("12:1.000000"));
}

TEST_F(SongFileTest, LookingAtAUsedUpWindowThatCannotBeRefilledGivesTheTrackUp) {
  RolSong s;
  for (int i = 0; i < 13; ++i) s.voices[0].volumes.push_back({int16_t(i), 1.0f});
  ASSERT_TRUE(Load(s));
  for (int i = 0; i < 12; ++i) reader_.TakeEvent(0, EventKind::kVolume);
  dos_.FailReads(true);
  int16_t time = 0;
  // A peek that cannot refill does give the track up, and its remaining count drops to 0.
  EXPECT_FALSE(reader_.PeekEventTime(0, EventKind::kVolume, &time));
  EXPECT_TRUE(reader_.TrackGivenUp());
  EXPECT_EQ(reader_.Voice(0).volume.remaining, 0);
}

// A skip past 65535 bytes must still land on the next track.
TEST_F(SongFileTest, LongTracksBeyondSixteenBitSkipsLandOnTheNextTrack) {
  RolSong s;
  // 11000 volume events of 6 bytes each make 66000 bytes, more than 65535.
  for (int i = 0; i < 11000; ++i) s.voices[0].volumes.push_back({int16_t(i), 0.25f});
  s.voices[1].notes = {{61, 2}};
  ASSERT_TRUE(Load(s));
  // Voice 1 is drained first, so its place in the file has to be found past voice 0's long track.
  EXPECT_THAT(Drain(1, EventKind::kNote), ElementsAre("0:61/2"));
  EXPECT_EQ(Drain(0, EventKind::kVolume).size(), 11000u);
}

TEST_F(SongFileTest, NotesAreHandedOutOnlyUpToTheTrackEndFoundWhenOpening) {
  // The 16-bit note time wraps below the total after the second note; the
  // bytes after it are the track's gap, not notes.
  RolSong s;
  // The total is the int16 maximum. 30000+30000=60000 wraps to -5536, below the total. The reader
  // stops after two notes anyway, at the track end it found when opening.
  s.voices[2].total = 32767;
  s.voices[2].notes = {{60, 30000}, {61, 30000}};
  ASSERT_TRUE(Load(s));
  EXPECT_THAT(Drain(2, EventKind::kNote), ElementsAre("0:60/30000", "30000:61/30000"));
}

}  // namespace
}  // namespace songplay::testing
