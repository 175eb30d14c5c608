/*
 * Reads a ROL song's layout, then serves its events one at a time. ReadSongLayout reads the header
 * and the tempo track (kept on voice 0). It then reads each voice's note, instrument, volume and
 * pitch tracks in file order, buffering the first part of each and moving a running file position
 * past it. Counted tracks are held in windows of at most kCountedChunkEvents records. The note
 * track is held one fixed chunk at a time and ends where its durations reach the voice's total.
 * PeekEventTime, TakeEvent, PutBackEvent and GiveUpTrack work on these buffers, reading the next
 * window from the file when one runs out.
 */
#include "song/song_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/little_endian.h"

namespace song {

namespace {

int RecordSize(EventKind kind) {
  return kind == EventKind::kInstrument ? kInstrumentEventSize : kValueEventSize;
}

CountedTrack* Counted(VoiceTracks& v, EventKind kind) {
  switch (kind) {
    case EventKind::kInstrument:
      return &v.instrument;
    case EventKind::kVolume:
      return &v.volume;
    case EventKind::kPitch:
      return &v.pitch;
    case EventKind::kTempo:
      return &v.tempo;
    default:
      // The note track is not a counted track, so kNote gives nullptr and callers handle notes
      // separately.
      return nullptr;
  }
}

bool ValidVoice(int voice) {
  return voice >= 0 && voice < kVoiceCount;
}

std::unique_ptr<uint8_t[]> Allocate(size_t size) {
  // A zero-sized window still gets a valid address.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
}

bool AllocateWindow(CountedTrack& t, EventKind kind) {
  // A window holds either the remaining count or one full chunk, whichever is smaller; a count of
  // 0 gives capacity 0.
  t.capacity = static_cast<int16_t>(std::min<int>(t.remaining, kCountedChunkEvents));
  t.buffer = Allocate(static_cast<size_t>(t.capacity * RecordSize(kind)));
  return t.buffer != nullptr;
}

}  // namespace

// Positions past 2 GiB belong to no song.
bool SongReader::SeekTo(int64_t position) {
  return position >= 0 && position <= INT32_MAX &&
         dos_->Seek(song_->handle, static_cast<uint32_t>(position)) == 0;
}

// Reads at the file's current position; false only on a read error.
bool SongReader::ReadSome(void* data, size_t count, size_t* got) {
  return dos_->Read(song_->handle, data, count, got) == 0;
}

// A count or total word; a short read leaves the missing bytes 0.
bool SongReader::ReadWord(int16_t* word) {
  uint8_t bytes[2] = {};
  size_t got = 0;
  // Example: a file that ends after one byte 0x05 gives 5, and a file with no bytes left gives 0,
  // which reads as an empty track.
  if (!ReadSome(bytes, sizeof(bytes), &got)) return false;
  *word = platform::ReadLe16(bytes);
  return true;
}

// The note track's next chunk at `position`; a short chunk (the end of the
// file) is padded with zeros. Gives the number of whole slots read.
bool SongReader::ReadNoteChunk(int64_t position, uint8_t (&chunk)[kNoteChunkBytes], int* slots) {
  size_t got = 0;
  if (!SeekTo(position) || !ReadSome(chunk, kNoteChunkBytes, &got)) return false;
  // A trailing partial record is counted in got but left out of the slot count.
  std::memset(chunk + got, 0, kNoteChunkBytes - got);
  *slots = static_cast<int>(got / kNoteEventSize);
  return true;
}

// Counts the notes of the track: up to and including the first at which the
// durations reach the total. Works on copies so the voice stays untouched.
bool SongReader::ScanNoteTrack(const VoiceTracks& v, int first_slots, int64_t* notes) {
  uint8_t chunk[kNoteChunkBytes];
  std::memcpy(chunk, v.note_buffer.get(), kNoteChunkBytes);
  int64_t position = v.note_file_position + kNoteChunkBytes;
  int slots = first_slots;
  int index = 0;
  int64_t sum = 0;
  *notes = 0;
  // Example: durations 4, 4 and 8 with a total of 10 sum to 4, 8 and 16, so the track has 3 notes.
  // A total of 0 or less gives none.
  while (sum < v.note_total) {
    if (index == kNoteChunkSlots) {
      if (!ReadNoteChunk(position, chunk, &slots)) return false;
      position += kNoteChunkBytes;
      index = 0;
    }
    // The file ended before the durations reached the total.
    if (index >= slots) return false;
    sum += DecodeNote(chunk + index * kNoteEventSize).duration;
    ++index;
    ++*notes;
  }
  return true;
}

bool SongReader::ReadNoteTrack(VoiceTracks& v, int64_t* p) {
  if (!ReadWord(&v.note_total)) return false;
  *p += 2;
  v.note_time = 0;
  v.note_file_position = *p;
  v.note_buffer = Allocate(kNoteChunkBytes);
  if (!v.note_buffer) return false;
  uint8_t chunk[kNoteChunkBytes];
  int slots = 0;
  if (!ReadNoteChunk(v.note_file_position, chunk, &slots)) return false;
  std::memcpy(v.note_buffer.get(), chunk, kNoteChunkBytes);
  if (!ScanNoteTrack(v, slots, &v.notes_left)) return false;
  // The first chunk stays in the voice's buffer, and note_file_position moves one chunk on, to
  // where the next refill reads.
  v.note_file_position += kNoteChunkBytes;
  v.note_index = 0;
  *p += v.notes_left * kNoteEventSize + kTrackGap;
  // The skip covers only the counted notes plus the gap. The seek is needed because the scan's
  // chunk reads moved the file position elsewhere.
  return SeekTo(*p);
}

bool SongReader::RefillCounted(CountedTrack& t, EventKind kind) {
  const int size = RecordSize(kind);
  const int events = std::min<int>(t.remaining, t.capacity);
  const size_t bytes = static_cast<size_t>(events * size);
  // The read goes into a local chunk first, so a failed or short read leaves the window's buffer
  // as it was.
  uint8_t chunk[kCountedChunkEvents * kInstrumentEventSize];
  size_t got = 0;
  // A short read fails the refill, because counted records are only taken whole.
  if (!SeekTo(t.file_position) || !ReadSome(chunk, bytes, &got) || got != bytes) return false;
  std::memcpy(t.buffer.get(), chunk, bytes);
  t.index = 0;
  t.loaded = static_cast<int16_t>(events);
  t.file_position += static_cast<int64_t>(bytes);
  return true;
}

// A counted track at the file's current position: count, first chunk, and the
// skip to what follows. Counts below 0 are outside the format.
bool SongReader::ReadCountedTrack(CountedTrack& t, EventKind kind, int64_t* p) {
  if (!ReadWord(&t.remaining) || t.remaining < 0) return false;
  *p += 2;
  t.file_position = *p;
  const int size = RecordSize(kind);
  if (!AllocateWindow(t, kind)) return false;
  if (!RefillCounted(t, kind)) return false;
  // In 32 bits: counts whose skip passes 65535 bytes still land on the next track.
  *p += static_cast<int64_t>(t.remaining) * size + kTrackGap;
  return SeekTo(*p);
}

bool SongReader::ReadTempoTrack(int64_t* p) {
  VoiceTracks& v0 = voices_[0];
  if (!SeekTo(*p) || !ReadWord(&v0.tempo.remaining)) return false;
  *p += 2;
  v0.tempo.file_position = *p;
  // A count of 0 or below means no tempo events. No window is allocated, and the count is set to 0
  // so no tempo event is ever peeked or taken.
  if (v0.tempo.remaining > 0) {
    if (!AllocateWindow(v0.tempo, EventKind::kTempo)) return false;
    if (!RefillCounted(v0.tempo, EventKind::kTempo)) return false;
    *p += static_cast<int64_t>(v0.tempo.remaining) * kValueEventSize;
  } else {
    // No tempo events: a placeholder record stands in their place.
    v0.tempo.remaining = 0;
    *p += kValueEventSize;
  }
  *p += kTrackGap;
  return SeekTo(*p);
}

int16_t SongHeader::TimeBase() const {
  return platform::ReadLe16(bytes + 44);
}
uint8_t SongHeader::VoiceMode() const {
  return bytes[53];
}
float SongHeader::BaseTempo() const {
  return std::bit_cast<float>(platform::ReadLe32(bytes + 197));
}

NoteEvent DecodeNote(EventRecord record) {
  return {platform::ReadLe16(record), platform::ReadLe16(record + 2)};
}
int16_t EventTime(EventRecord record) {
  return platform::ReadLe16(record);
}
float EventValue(EventRecord record) {
  return std::bit_cast<float>(platform::ReadLe32(record + 2));
}

std::string EventInstrumentName(EventRecord record) {
  const char* name = reinterpret_cast<const char*>(record + 2);
  // At most kInstrumentEventSize - 2 bytes are taken, and the name ends early at the first zero
  // byte.
  return std::string(name, strnlen(name, kInstrumentEventSize - 2));
}

void SongReader::Reset() {
  song_ = nullptr;
  // Replacing the VoiceTracks frees every buffer left from a previous song.
  voices_ = {};
  gave_up_ = false;
}

bool SongReader::ReadSongLayout(SongFile& song) {
  // Reset comes first, so a previous song's tracks are gone even if this read fails.
  Reset();
  song_ = &song;
  size_t got = 0;
  if (!SeekTo(0) || !ReadSome(song.header.bytes, kSongHeaderSize, &got) || got != kSongHeaderSize) {
    return false;
  }
  int64_t p = kSongHeaderSize;
  if (!ReadTempoTrack(&p)) return false;
  // Each track reader leaves p and the file at the start of the next track, so this order must
  // match the file's.
  for (VoiceTracks& v : voices_) {
    if (!ReadNoteTrack(v, &p) || !ReadCountedTrack(v.instrument, EventKind::kInstrument, &p) ||
        !ReadCountedTrack(v.volume, EventKind::kVolume, &p) ||
        !ReadCountedTrack(v.pitch, EventKind::kPitch, &p)) {
      return false;
    }
  }
  return true;
}

bool SongReader::RefillTrack(int voice, EventKind kind) {
  if (!ValidVoice(voice) || song_ == nullptr) return false;
  VoiceTracks& v = voices_[voice];
  if (kind != EventKind::kNote) {
    CountedTrack* t = Counted(v, kind);
    // A track never given a window, such as the tempo track of any voice but 0, cannot be
    // refilled.
    return t != nullptr && t->buffer && RefillCounted(*t, kind);
  }
  if (!v.note_buffer) return false;
  uint8_t chunk[kNoteChunkBytes];
  int slots = 0;
  if (!ReadNoteChunk(v.note_file_position, chunk, &slots)) return false;
  std::memcpy(v.note_buffer.get(), chunk, kNoteChunkBytes);
  v.note_index = 0;
  v.note_file_position += kNoteChunkBytes;
  return true;
}

EventRecord SongReader::TakeEvent(int voice, EventKind kind) {
  if (!ValidVoice(voice)) return nullptr;
  VoiceTracks& v = voices_[voice];
  if (kind == EventKind::kNote) {
    if (v.notes_left <= 0) return nullptr;
    if (v.note_index >= kNoteChunkSlots && !RefillTrack(voice, kind)) return nullptr;
    EventRecord record = v.note_buffer.get() + v.note_index * kNoteEventSize;
    ++v.note_index;
    --v.notes_left;
    // note_time is the time at which the next note starts; the cast makes it wrap at 16 bits.
    v.note_time = static_cast<int16_t>(v.note_time + DecodeNote(record).duration);
    return record;
  }
  CountedTrack* t = Counted(v, kind);
  if (t == nullptr || t->remaining <= 0) return nullptr;
  if (t->index >= t->loaded && !RefillTrack(voice, kind)) return nullptr;
  EventRecord record = t->buffer.get() + t->index * RecordSize(kind);
  ++t->index;
  --t->remaining;
  return record;
}

void SongReader::PutBackEvent(EventKind kind, int voice) {
  if (!ValidVoice(voice)) return;
  VoiceTracks& v = voices_[voice];
  if (kind == EventKind::kNote) {
    // Only an event still in the current chunk or window can be put back; once the index is 0,
    // nothing changes.
    if (v.note_index <= 0) return;
    --v.note_index;
    ++v.notes_left;
    const NoteEvent note = DecodeNote(v.note_buffer.get() + v.note_index * kNoteEventSize);
    // The note's duration comes off note_time, so the next peek gives the start of the put-back
    // note again.
    v.note_time = static_cast<int16_t>(v.note_time - note.duration);
    return;
  }
  CountedTrack* t = Counted(v, kind);
  if (t == nullptr || t->index <= 0) return;
  --t->index;
  ++t->remaining;
}

bool SongReader::PeekEventTime(int voice, EventKind kind, int16_t* time) {
  if (!ValidVoice(voice)) return false;
  VoiceTracks& v = voices_[voice];
  if (kind == EventKind::kNote) {
    // The note track ends once its time reaches the total or its counted notes are all taken.
    // Peeking a note never reads the file.
    if (v.note_time >= v.note_total || v.notes_left <= 0) return false;
    *time = v.note_time;
    return true;
  }
  CountedTrack* t = Counted(v, kind);
  if (t == nullptr || t->remaining <= 0) return false;
  // A window that cannot be refilled ends the track, so the scheduler stops offering events from
  // it.
  if (t->index >= t->loaded && !RefillTrack(voice, kind)) {
    GiveUpTrack(voice, kind);
    return false;
  }
  *time = EventTime(t->buffer.get() + t->index * RecordSize(kind));
  return true;
}

void SongReader::GiveUpTrack(int voice, EventKind kind) {
  if (!ValidVoice(voice)) return;
  VoiceTracks& v = voices_[voice];
  // gave_up_ records that some track was cut short; only Reset clears it.
  gave_up_ = true;
  if (kind == EventKind::kNote) {
    v.notes_left = 0;
  } else if (CountedTrack* t = Counted(v, kind)) {
    t->remaining = 0;
  }
}

}  // namespace song
