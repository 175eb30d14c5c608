#pragma once
// The driver's end of its Unix socket. Only the user who runs the driver may
// connect (socket mode 0600, peer credentials checked at accept). Any number of
// programs may ask who is listening or ask the driver to stop, but one program
// at a time plays: a second one that calls the driver waits, its call unread,
// until the first has gone. A malformed frame closes its own connection only.
// A connection that has completed no call a while after connecting is closed,
// so that idle ones cannot fill the driver; one that comes while the driver is
// full is told it is busy and closed.
//
// Live, the driver rests when nobody needs it: once no program has been
// connected and no voice has sounded for a while, the device is closed and the
// driver sleeps in poll without a timer; the next call opens the device again
// before it is carried out.

#include <chrono>
#include <optional>
#include <string>

#include "platform/sound/protocol.h"
#include "sounddrv/synth/driver.h"

namespace sounddrv {

struct ListenSocket {
  int fd = -1;
  std::string path;
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// The per-user directory in /tmp that holds the socket when there is no
// private runtime directory: /tmp/sounddrv-<uid>.
std::string FallbackSocketDirectory();

// When path lies in fallback_dir (a shared place such as /tmp), makes that
// directory 0700, or checks that an existing one is a real directory of ours
// that nobody else can enter.
bool PrepareSocketDirectory(const std::string& path, const std::string& fallback_dir,
                            std::string* error);

enum class Probe { kNothing, kDriver, kStale, kForeign };
// What is at path: nothing, a driver (or a service manager holding the socket
// for one) listening, a dead socket of ours, or something else that must not
// be touched. A socket the kernel lists as listening is not connected to.
Probe ProbeSocket(const std::string& path);

bool Listen(ListenSocket& s, const std::string& path, std::string* error);
// Closes the socket and removes its file if it is still the one we made.
void CloseListenSocket(ListenSocket& s);

// The live output as the server sees it: closed while the driver rests.
class RestingOutput {
 public:
  virtual ~RestingOutput() = default;
  virtual void Rest() = 0;
  // False when the device cannot be opened again (the output says why).
  virtual bool Wake() = 0;
};

struct ServeOptions {
  bool offline = false;
  // Live: closed after rest_after in which no program was connected and no
  // voice sounded; opened again for the next call. None: never rests.
  RestingOutput* output = nullptr;
  std::chrono::milliseconds rest_after{10000};
  // Serving ends (kIdle) after this long with no program connected and no
  // voice sounding; a connection already waiting is served first.
  std::optional<std::chrono::milliseconds> exit_when_idle;
  // Offline: the file is finished once the playing program has gone and no
  // other has come for this long.
  std::chrono::milliseconds finish_grace{1000};
  // A connection that stops in the middle of a frame for this long is closed.
  std::chrono::milliseconds stall_timeout{5000};
  // A connection that has completed no call this long after connecting is
  // closed (one waiting for its turn is not).
  std::chrono::milliseconds idle_timeout{5000};
  int max_connections = 16;
};

enum class ServeEnd { kStopRequest, kWake, kFinished, kIdle, kError };

// Serves until asked to stop, until wake_fd becomes readable (signals),
// (offline) until the playing program has gone, or until idle long enough.
// On a stop request the asker's connection is handed to *stop_asker when
// given, still open: closing it last (or leaving it to the end of the
// process) tells the asker that the driver has gone.
ServeEnd Serve(ListenSocket& s, Driver& d, const ServeOptions& options, int wake_fd,
               int* stop_asker = nullptr);

}  // namespace sounddrv
