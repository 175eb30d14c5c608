#pragma once
// The PC speaker on the machine's audio device. The device is opened at the
// first tone; where none opens the speaker stays silent and the program's
// delays run as before.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/host/tone_renderer.h"
#include "platform/speaker.h"

namespace platform::host {

class AudioSpeaker : public Speaker {
 public:
  AudioSpeaker() = default;
  ~AudioSpeaker() override { Close(); }
  AudioSpeaker(const AudioSpeaker&) = delete;
  AudioSpeaker& operator=(const AudioSpeaker&) = delete;

  void ToneOn(int hz) override;
  void ToneOff() override;
  // Lets what is still queued play out (briefly), then closes the device.
  void Close();
  // Where a line for the user goes (the audio library is too old): standard
  // error after the program's name until the backend gives its own.
  void SetReporter(void (*report)(std::string_view line)) { report_ = report; }

  static constexpr int64_t kLatencyUs = 60'000;

 private:
  bool Opened();
  static void Fill(void* user, uint8_t* stream, int len);

  enum class State { kClosed, kOpen, kUnavailable };
  State state_ = State::kClosed;
  uint32_t device_ = 0;
  std::unique_ptr<ToneRenderer> tones_;
  void (*report_)(std::string_view line) = nullptr;
};

}  // namespace platform::host
