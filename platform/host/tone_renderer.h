#pragma once
// The PC speaker's square wave, rendered a fixed latency behind real time so
// that each switch lands on the sample its time stamp names: a 1 ms click is
// 1 ms long however the audio device's buffers fall.

#include <cstdint>
#include <deque>
#include <mutex>

namespace platform::host {

class ToneRenderer {
 public:
  ToneRenderer(int sample_rate, int64_t latency_us) : rate_(sample_rate), latency_us_(latency_us) {}

  // At time at_us (monotonic microseconds) the speaker sounds hz; 0 is off.
  // Called by the program's thread.
  void Switch(int64_t at_us, int hz);
  // Fills out with the samples that play at real time now_us. Called by the
  // audio thread.
  void Render(int16_t* out, int frames, int64_t now_us);
  // Whether anything is sounding or still to be played.
  bool Busy();

  static constexpr int16_t kAmplitude = 6000;

 private:
  struct Change {
    int64_t at_us;
    int hz;
  };
  int64_t SampleAt(int64_t us) const;

  const int rate_;
  const int64_t latency_us_;
  std::mutex mutex_;
  std::deque<Change> changes_;
  bool started_ = false;
  int64_t base_us_ = 0;      // real time of sample 0
  int64_t next_sample_ = 0;  // index of the next sample to render
  int hz_ = 0;
  double phase_ = 0;
};

}  // namespace platform::host
