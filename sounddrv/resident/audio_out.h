#pragma once
// Live sound through SDL2: the device's thread asks the driver for samples.
// The device can be closed while the driver rests and opened again.

#include <string>

#include "sounddrv/synth/driver.h"

namespace sounddrv {

struct AudioOut {
  unsigned device = 0;
  int rate = 0;
  int wanted_rate = 0;
  // Lets the audio library's own messages reach standard error.
  bool verbose = false;
};

// Opens the default device (mono, 16-bit, near the wanted rate) and starts it.
// The rate the device really runs at is in out.rate, and the driver's
// resampler must be set for it before the device starts: so the driver is
// (re)initialised here with config, at that rate.
bool AudioOpen(AudioOut& out, Driver& driver, DriverConfig config, int wanted_rate,
               std::string* error);
// Opens the device again after AudioClose, keeping what the driver holds.
bool AudioReopen(AudioOut& out, Driver& driver, std::string* error);
void AudioClose(AudioOut& out);

}  // namespace sounddrv
