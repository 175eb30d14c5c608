/*
 * Keeps the terminal status line for a playing song. The constructor stores the song's base name
 * and length, and Started records the start time on a steady clock. Update builds the text and
 * hands it to the TerminalLine, and it redraws only when the line is due unless the call is
 * forced. Started and Waiting force a redraw when the state changes.
 */
#include "songplay/now_playing.h"

#include <algorithm>
#include <cmath>

#include "platform/path_names.h"

namespace songplay {

std::string ClockText(double seconds) {
  // Negative times show as zero and fractions are dropped, so 59.9 s reads "0:59".
  const long total = static_cast<long>(std::max(0.0, std::floor(seconds)));
  char text[32];
  // For example, 3725 s gives "1:02:05" and 125 s gives "2:05".
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

NowPlaying::NowPlaying(std::FILE* stream, const std::string& song_path, double length_seconds)
    : line_(stream), name_(platform::BaseName(song_path)), length_(length_seconds) {}

void NowPlaying::Started() {
  if (started_) return;
  started_ = true;
  start_ = Clock::now();
  Update(true);
}

double NowPlaying::Elapsed() const {
  if (!started_) return 0;
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

double NowPlaying::SecondsLeft() const {
  if (!started_ || length_ <= 0) return 0;
  return std::max(0.0, length_ - Elapsed());
}

void NowPlaying::Waiting(bool waiting) {
  // Only a change redraws, so repeated calls with the same state cost nothing.
  if (waiting_ == waiting) return;
  waiting_ = waiting;
  Update(true);
}

void NowPlaying::Update(bool force) {
  if (!line_.Active() || (!force && !line_.Due())) return;
  std::string text = name_ + "  ";
  if (waiting_) {
    text += "waiting: the sound driver plays for another program";
  } else {
    // The time played never runs past the length: the last moments are the
    // notes' release, which the length already counts.
    const double shown = length_ > 0 ? std::min(Elapsed(), length_) : Elapsed();
    text += ClockText(shown);
    if (length_ > 0) text += " / " + ClockText(length_);
    text += "  any key stops";
  }
  line_.Show(text);
}

}  // namespace songplay
