#pragma once
// The line songplay shows on a terminal while a song plays: the song's name,
// the time since playing was switched on out of the song's length, and that
// any key stops it; or, while the driver serves another program, that it
// waits for it. Nothing of this when the stream is not a terminal.

#include <chrono>
#include <cstdio>
#include <string>

#include "songplay/terminal_line.h"

namespace songplay {

class NowPlaying {
 public:
  // `length_seconds` 0: the song gives no length; only the time played shows.
  NowPlaying(std::FILE* stream, const std::string& song_path, double length_seconds);

  bool Active() const { return line_.Active(); }
  // Playing has been switched on now; the first call counts.
  void Started();
  // Redraws when due. `force` redraws at once (a state change).
  void Update(bool force = false);
  // The driver holds our call while it serves another program.
  void Waiting(bool waiting);
  // Seconds until the song's computed end, counted from Started(); 0 once it
  // has passed, or when there is no length or no start yet.
  double SecondsLeft() const;
  void Clear() { line_.Clear(); }

 private:
  using Clock = std::chrono::steady_clock;
  double Elapsed() const;

  TerminalLine line_;
  std::string name_;
  double length_;
  bool started_ = false;
  bool waiting_ = false;
  Clock::time_point start_{};
};

// m:ss, or h:mm:ss from an hour on.
std::string ClockText(double seconds);

}  // namespace songplay
