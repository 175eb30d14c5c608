/*
 * Plays the speaker's tones through SDL's audio device, which is opened lazily at the first
 * ToneOn. Opened records the outcome in state_, so the open is tried at most once until Close sets
 * the state back to kClosed. From then on SDL's audio thread calls Fill, which pulls samples from
 * the ToneRenderer. ToneOn and ToneOff steer that renderer by switching its frequency at the
 * current monotonic time.
 */
#include "platform/host/audio_speaker.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/command_line.h"
#include "platform/dynload/sdl2.h"
#include "platform/host/monotonic.h"
#include "platform/host/quiet_stderr.h"

namespace platform::host {

void AudioSpeaker::Fill(void* user, uint8_t* stream, int len) {
  auto* self = static_cast<AudioSpeaker*>(user);
  // len counts bytes; with 16-bit mono samples, 1024 bytes are 512 samples, the buffer size asked
  // for below.
  self->tones_->Render(reinterpret_cast<int16_t*>(stream), len / static_cast<int>(sizeof(int16_t)),
                       MonotonicUs());
}

bool AudioSpeaker::Opened() {
  if (state_ != State::kClosed) return state_ == State::kOpen;
  // Set before any step that can fail, so a failed open is not retried at every later tone.
  state_ = State::kUnavailable;
  if (!dynload::Sdl2Available()) {
    if (const char* lacking = dynload::Sdl2LackingNotice()) {
      const std::string line = std::string(lacking) + "; the speaker stays silent";
      if (report_ != nullptr) {
        report_(line);
      } else {
        command_line::PrintNamedLine(stderr, line);
      }
    }
    // Only a too-old SDL produces a message; an SDL that is simply absent leaves the speaker
    // silent without a word.
    return false;
  }
  QuietStandardError quiet;
  // The program handles its own signals; SDL must not turn them into events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &AudioSpeaker::Fill;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Because the frequency may change, the renderer below is built with the rate actually granted
  // in have, not 48000.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // A device opens paused: the callback cannot run before the renderer exists.
  tones_ = std::make_unique<ToneRenderer>(have.freq, kLatencyUs);
  SDL_PauseAudioDevice(device_, 0);
  state_ = State::kOpen;
  return true;
}

void AudioSpeaker::ToneOn(int hz) {
  if (Opened()) tones_->Switch(MonotonicUs(), hz);
}

void AudioSpeaker::ToneOff() {
  // Never opens the device: silence needs none, and before any tone there is nothing to stop.
  if (state_ == State::kOpen) tones_->Switch(MonotonicUs(), 0);
}

void AudioSpeaker::Close() {
  if (state_ != State::kOpen) return;
  // The last tone is still a latency behind; let it finish.
  const int64_t give_up = MonotonicUs() + 2 * kLatencyUs + 100'000;
  while (tones_->Busy() && MonotonicUs() < give_up) SDL_Delay(5);
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  tones_.reset();
  state_ = State::kClosed;
}

}  // namespace platform::host
