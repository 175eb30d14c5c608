#pragma once
// The ROL song reader: the header, where each track begins, and the events of
// every track handed out one at a time from small per-track windows that are
// refilled from the file as play goes on. The song is never read whole.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos.h"

namespace song {

// Tells the tracks apart; the numbers also order events that share a time.
enum class EventKind : int {
  kNone = 0,
  kInstrument = 1,
  kVolume = 2,
  kPitch = 3,
  kTempo = 4,
  kNote = 5
};

constexpr int kVoiceCount = 11;
constexpr int kSongHeaderSize = 201;
constexpr int kNoteEventSize = 4;
constexpr int kValueEventSize = 6;
constexpr int kInstrumentEventSize = 14;
constexpr int kNoteChunkBytes = 256;
constexpr int kNoteChunkSlots = kNoteChunkBytes / kNoteEventSize;
constexpr int kCountedChunkEvents = 12;
// Unused bytes that follow each track.
constexpr int kTrackGap = 15;

struct SongHeader {
  uint8_t bytes[kSongHeaderSize] = {};

  int16_t TimeBase() const;
  uint8_t VoiceMode() const;  // 0: 11 voices, other: 9 voices
  float BaseTempo() const;
};

struct SongFile {
  std::string name;
  platform::FileHandle handle = platform::kNoHandle;
  SongHeader header;
};

// One event record as it lies in a track's window.
using EventRecord = const uint8_t*;

struct NoteEvent {
  int16_t note;  // 0 is a rest
  int16_t duration;
};

NoteEvent DecodeNote(EventRecord record);
int16_t EventTime(EventRecord record);  // volume, pitch, tempo, instrument
float EventValue(EventRecord record);   // volume, pitch, tempo
std::string EventInstrumentName(EventRecord record);

// A track of instrument, volume, pitch or tempo events.
struct CountedTrack {
  std::unique_ptr<uint8_t[]> buffer;  // room for min(count, 12) events
  int64_t file_position = 0;          // just past the chunk in the buffer
  int16_t remaining = 0;              // events not yet taken
  int16_t index = 0;                  // next event in the buffer
  int16_t loaded = 0;                 // events the buffer holds
  int16_t capacity = 0;               // events the buffer has room for
};

struct VoiceTracks {
  std::unique_ptr<uint8_t[]> note_buffer;  // kNoteChunkBytes
  int64_t note_file_position = 0;
  int16_t note_time = 0;   // start of the next note
  int16_t note_total = 0;  // the track's length in ticks
  int16_t note_index = 0;
  // Notes the opening scan found in the track: play never goes past them,
  // whatever the durations add up to.
  int64_t notes_left = 0;
  CountedTrack volume;
  CountedTrack tempo;
  CountedTrack instrument;
  CountedTrack pitch;
};

// One song being read: several readers may be open at once, each on its own
// file through its own `dos`.
class SongReader {
 public:
  explicit SongReader(platform::Dos& dos) : dos_(&dos) {}
  SongReader(const SongReader&) = delete;
  SongReader& operator=(const SongReader&) = delete;

  // Forgets any song.
  void Reset();

  // Reads the header into `song` (whose file must be open) and prepares all
  // voices with the first chunk of every track. `song` must outlive the play.
  bool ReadSongLayout(SongFile& song);

  // The next event of a track that is not exhausted, or nullptr when a refill
  // it needed failed (then nothing has changed).
  EventRecord TakeEvent(int voice, EventKind kind);

  // Returns the event taken last from the track to its front.
  void PutBackEvent(EventKind kind, int voice);

  bool RefillTrack(int voice, EventKind kind);

  // The time of the track's next event; false when the track is exhausted. A
  // counted track whose window is used up is refilled first; when that fails
  // the track is given up (TrackGivenUp) and reads as exhausted.
  bool PeekEventTime(int voice, EventKind kind, int16_t* time);

  // Drops what is left of a track, after its file could not be read.
  void GiveUpTrack(int voice, EventKind kind);
  bool TrackGivenUp() const { return gave_up_; }

  const VoiceTracks& Voice(int voice) const { return voices_[voice]; }

 private:
  bool SeekTo(int64_t position);
  bool ReadSome(void* data, size_t count, size_t* got);
  bool ReadWord(int16_t* word);
  bool ReadNoteChunk(int64_t position, uint8_t (&chunk)[kNoteChunkBytes], int* slots);
  bool ScanNoteTrack(const VoiceTracks& v, int first_slots, int64_t* notes);
  bool ReadNoteTrack(VoiceTracks& v, int64_t* p);
  bool RefillCounted(CountedTrack& t, EventKind kind);
  bool ReadCountedTrack(CountedTrack& t, EventKind kind, int64_t* p);
  bool ReadTempoTrack(int64_t* p);

  platform::Dos* dos_;
  SongFile* song_ = nullptr;
  std::array<VoiceTracks, kVoiceCount> voices_;
  bool gave_up_ = false;
};

}  // namespace song
