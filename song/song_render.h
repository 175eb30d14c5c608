#pragma once
// A song rendered to 44100 Hz mono samples in this process, a piece at a time,
// by the driver's own synthesis and resampler: the same samples that songplay
// --wav writes, for a host that pulls them (the GStreamer element). The stream
// ends a fixed ring-out after the song's last event, so its length is known
// before anything is rendered. A seek chases the song's state to the new
// place instead of rendering the way there.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace song {

constexpr int kRenderRate = 44100;
// How long the stream goes on after the song's last event: the release of the
// last notes.
constexpr int64_t kRingOutSamples = kRenderRate;
// Songs and banks larger than these are refused before they are read.
constexpr size_t kMaxSongBytes = 16u << 20;
constexpr size_t kMaxBankBytes = 4u << 20;

class SongRenderer {
 public:
  SongRenderer();
  ~SongRenderer();
  SongRenderer(const SongRenderer&) = delete;
  SongRenderer& operator=(const SongRenderer&) = delete;

  // Takes the song's and the bank's bytes. 0, or the player's error number
  // (kBankError: not a bank; kSongReadError: not a song).
  int Open(std::vector<uint8_t> song, std::vector<uint8_t> bank);

  // The whole stream's length in samples.
  int64_t TotalSamples() const { return total_; }
  // The next sample Render gives.
  int64_t Position() const { return position_; }

  // Up to `max` samples from Position() on; 0 at the end of the stream.
  int64_t Render(int16_t* out, int64_t max);

  // The next samples come from `sample` on (clamped to the stream).
  void Seek(int64_t sample);

 private:
  struct Play;
  struct Timeline;
  void StartPlay(int64_t sample);

  std::shared_ptr<const std::vector<uint8_t>> song_;
  std::shared_ptr<const std::vector<uint8_t>> bank_;
  std::unique_ptr<Timeline> timeline_;
  std::unique_ptr<Play> play_;
  int64_t total_ = 0;
  int64_t position_ = 0;
};

}  // namespace song
