/*
 * Turns lists of timed MIDI events into the bytes of a format 1 Standard MIDI File. Callers fill
 * each MidiTrack through Add, AddText or AddTempo, which clamp negative ticks to 0. WriteMidiFile
 * then writes the header and, for each track, sorts its events by tick and rank, codes the gaps
 * between them as variable-length delta times, and closes the chunk with an end-of-track event.
 */
#include "songplay/midi_file.h"

#include <algorithm>

namespace songplay {

namespace {

// Delta times and lengths: 7 bits a byte, most significant first.
void PutVariable(std::vector<uint8_t>& out, uint64_t value) {
  // Ten bytes hold any 64-bit value, since 64 bits at seven a byte need ten groups.
  uint8_t bytes[10];
  int n = 0;
  // The low seven bits come first and are written last; for example, 200 gives bytes[0] = 0x48 and
  // bytes[1] = 0x01, written as 0x81 0x48. The do-while makes 0 one byte, 0x00.
  do {
    bytes[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(bytes[--n] | 0x80));
  out.push_back(bytes[0]);
}

// Big-endian, as every number in a MIDI chunk header is.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The largest delta time the format holds (four bytes of seven bits).
constexpr uint64_t kMaxDelta = 0x0FFFFFFF;
// A meta event's length is a delta-style number, so text is held to the same 28-bit limit.
constexpr size_t kMaxText = 0x0FFFFFFF;

}  // namespace

void MidiTrack::Add(int64_t tick, int rank, std::vector<uint8_t> bytes) {
  events_.push_back({std::max<int64_t>(tick, 0), rank, std::move(bytes)});
}

void MidiTrack::AddText(int64_t tick, int rank, uint8_t type, std::string_view text) {
  // Only the length is capped; the bytes are copied as they are, with nothing added at the end.
  text = text.substr(0, std::min(text.size(), kMaxText));
  std::vector<uint8_t> bytes = {0xFF, type};
  PutVariable(bytes, text.size());
  bytes.insert(bytes.end(), text.begin(), text.end());
  Add(tick, rank, std::move(bytes));
}

void MidiTrack::AddTempo(int64_t tick, int rank, uint32_t microseconds_per_quarter) {
  // Clamped to 1..0xFFFFFF so the three data bytes hold it and a tempo of 0 is never written.
  const uint32_t t = std::clamp<uint32_t>(microseconds_per_quarter, 1, kMaxMicrosecondsPerQuarter);
  Add(tick, rank,
      {0xFF, 0x51, 0x03, static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8),
       static_cast<uint8_t>(t)});
}

// Header body: length 6, format 1, the track count cut to 16 bits, and the division held to
// 1..32767 because a set top bit would mean SMPTE time.
std::vector<uint8_t> WriteMidiFile(uint16_t division, const std::vector<MidiTrack>& tracks) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
  Put32(out, 6);
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(tracks.size()));
  Put16(out, static_cast<uint16_t>(std::clamp<uint16_t>(division, 1, 0x7FFF)));
  for (const MidiTrack& track : tracks) {
    // Pointers are sorted rather than events, and stable_sort keeps events of equal tick and rank
    // in the order they were added.
    std::vector<const MidiEvent*> order;
    for (const MidiEvent& e : track.Events()) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](const MidiEvent* a, const MidiEvent* b) {
      return a->tick != b->tick ? a->tick < b->tick : a->rank < b->rank;
    });
    std::vector<uint8_t> body;
    uint64_t now = 0;
    // now is the tick last written. Events come in ascending tick, so tick - now never wraps.
    auto advance_to = [&](uint64_t tick) {
      // A gap too long for one delta time is bridged by empty text events.
      while (tick - now > kMaxDelta) {
        PutVariable(body, kMaxDelta);
        body.insert(body.end(), {0xFF, 0x01, 0x00});
        now += kMaxDelta;
      }
      PutVariable(body, tick - now);
      now = tick;
    };
    for (const MidiEvent* e : order) {
      advance_to(static_cast<uint64_t>(e->tick));
      body.insert(body.end(), e->bytes.begin(), e->bytes.end());
    }
    // Delta 0 puts the end-of-track event at the last event's tick, or at 0 for an empty track.
    PutVariable(body, 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace songplay
