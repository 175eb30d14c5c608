#pragma once
// The Linux machine's devices for the emulated PC: its file system as DOS,
// its clock, and its audio device as the PC speaker. A program hands them to
// the backend it starts on (terminal or headless).

#include "platform/host/audio_speaker.h"
#include "platform/host/dos_posix.h"
#include "platform/host/real_clock.h"

namespace platform::host {

struct HostDevices {
  PosixDos dos;
  RealClock clock;
  AudioSpeaker speaker;
};

// The process's one set, made on first use and never destroyed: exit handlers
// and signal paths may need them to the last.
HostDevices& Host();

}  // namespace platform::host
