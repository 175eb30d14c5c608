#pragma once
// The driver inside the calling program: calls go straight to the driver's
// own call handling, as the server carries them out for a program on its
// socket, without any socket or resident driver. songplay renders a song to a
// file through it; the song kit's renderer pulls samples from it piece by
// piece and may set it up in the middle of a song. With driver_terms.h, this
// is what code outside sounddrv/ includes of it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/driver.h"
#include "sounddrv/driver_terms.h"

namespace sounddrv {

struct Driver;
struct WavWriter;

// What a song has left behind on one voice at a point of it: the driver is set
// up from this as a play from the start stands there.
struct StandingVoice {
  bool has_timbre = false;
  Beats timbre_time = 0;
  Timbre timbre{};
  bool has_volume = false;
  Beats volume_time = 0;
  int32_t volume_num = 0;
  int32_t volume_den = 1;
  bool has_bend = false;
  Beats bend_time = 0;
  double bend = 0;
  bool has_note = false;
  int pitch = 0;
  Beats note_end = 0;
};

// The whole song's state at a point: the clock's tempo segment, the chip
// sample there, each voice's next note time and what it left behind.
struct StandingPoint {
  Beats at = 0;
  int bpm = kDefaultTempo;
  Beats segment_beat = 0;
  int64_t segment_sample = 0;
  int64_t chip_sample = 0;
  int current_voice = 0;
  std::array<Beats, kVoiceCount> cursors{};
  std::array<StandingVoice, kVoiceCount> voices{};
};

class InProcessDriver final : public platform::sound::DriverTransport {
 public:
  // A driver of its own; `driver` one that the caller also steps (tests).
  InProcessDriver();
  explicit InProcessDriver(Driver& driver);
  ~InProcessDriver() override;
  InProcessDriver(const InProcessDriver&) = delete;
  InProcessDriver& operator=(const InProcessDriver&) = delete;

  // Runs after every call; when it gives false the caller has gone (as a
  // program that hangs up) and later calls are not carried out.
  void SetAfterCall(std::function<bool()> after_call) { after_call_ = std::move(after_call); }

  platform::sound::IdentityReply FetchIdentity(
      uint8_t (&bytes)[platform::sound::kIdentityBytes]) override;
  std::optional<int16_t> Call(uint16_t function,
                              std::span<const platform::sound::DriverArg> args) override;

  // Chip samples rendered so far.
  int64_t RenderedChipSamples() const;

  // Offline into a file: the driver's WAV writer (opened as its ".part"), or
  // `sink` taking the samples for another format; `rate` 0 is
  // kDefaultWavRate. FinishFile plays out what the driver holds and gives a
  // WAV file its name (no part file is left when that fails).
  bool BeginWavFile(const std::string& path, int rate, std::string* error);
  void BeginSink(int rate, std::function<void(const int16_t*, int64_t)> sink);
  bool FinishFile(std::string* error);
  void AbandonFile();

  // Pulled by its host: a refused call answers at once, and time moves only
  // by the calls below, which hand what they make (44100 Hz, or nothing while
  // `resample` is false and only the chip's envelopes run) to `out`.
  void BeginPulled();
  void RenderChip(int64_t count, bool resample, std::vector<int16_t>* out);
  // Renders until everything sent has played; false when it stopped after
  // `max` chip samples with more still to come.
  bool RenderUntilIdle(int64_t max, bool resample, std::vector<int16_t>* out);
  // After a refused call: when its queue (tempo or voice) is over half full,
  // the clock runs until it is half empty, as the driver does offline, else a
  // piece on; within `budget` chip samples. False when nothing could move.
  bool RenderForRefusal(bool tempo, int64_t budget, bool resample, std::vector<int16_t>* out);
  // Sets the driver up as a play from the start stands at `point`.
  void StandAt(const StandingPoint& point);
  // Lets the last notes ring (envelopes only) until the chip is silent, at
  // most kMaxTailSeconds, in whole blocks; the chip samples that took.
  int64_t RingOut();

 private:
  std::unique_ptr<Driver> owned_;
  Driver& driver_;
  std::unique_ptr<WavWriter> wav_;
  std::function<bool()> after_call_;
  std::vector<int16_t> native_;
  std::vector<int16_t> resampled_;
};

}  // namespace sounddrv
