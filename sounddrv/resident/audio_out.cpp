#include "sounddrv/resident/audio_out.h"

#include <SDL.h>

#include <cstdio>

#include "platform/host/quiet_stderr.h"

namespace sounddrv {

namespace {

void Fill(void* userdata, Uint8* stream, int len) {
  auto* driver = static_cast<Driver*>(userdata);
  DriverRenderLive(*driver, reinterpret_cast<int16_t*>(stream), len / 2);
}

// Opens the device paused; out.rate is the rate it really runs at.
bool OpenPaused(AudioOut& out, Driver& driver, std::string* error) {
  const platform::host::QuietStandardError quiet(!out.verbose);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = std::string("no audio: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = out.wanted_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = Fill;
  want.userdata = &driver;
  SDL_AudioSpec have{};
  out.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (out.device == 0) {
    *error = std::string("cannot open the audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  out.rate = have.freq;
  return true;
}

}  // namespace

bool AudioOpen(AudioOut& out, Driver& driver, DriverConfig config, int wanted_rate,
               std::string* error) {
  out.wanted_rate = wanted_rate;
  if (!OpenPaused(out, driver, error)) return false;
  config.output_rate = out.rate;
  DriverInit(driver, config);
  SDL_PauseAudioDevice(out.device, 0);
  return true;
}

bool AudioReopen(AudioOut& out, Driver& driver, std::string* error) {
  if (out.device != 0) return true;
  if (!OpenPaused(out, driver, error)) return false;
  // The device may come back at another rate (another card, another server).
  DriverResumeOutput(driver, out.rate);
  SDL_PauseAudioDevice(out.device, 0);
  return true;
}

void AudioClose(AudioOut& out) {
  if (out.device == 0) return;
  SDL_CloseAudioDevice(out.device);
  out.device = 0;
  // The subsystem too: its threads (hotplug, the sound server's connection)
  // would wake the resting driver.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace sounddrv
