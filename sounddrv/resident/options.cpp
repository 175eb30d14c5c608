/*
 * Turns the resident driver's arguments into Options and builds its help text. ParseOptions resets
 * options to defaults, then walks the arguments once: flags set booleans, options with values take
 * the next argument through a shared lambda that also advances the index, and numbers pass through
 * WholeNumber's bounded strtol check. The first error returns false with its message in *error.
 * After the walk, --stop is rejected when combined with a file, log, rate or idle option.
 */
#include "sounddrv/resident/options.h"

#include <cerrno>
#include <cstdlib>

#include "platform/command_line.h"

namespace sounddrv {

namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;
constexpr int kMaxIdleSeconds = 86400;

// A whole number from low to high, or nothing.
bool WholeNumber(const std::string& text, long low, long high, int* value) {
  // strtol on an empty string converts nothing yet leaves end on the terminator, so emptiness has
  // to be refused here.
  if (text.empty()) return false;
  // Cleared so that a stale errno cannot be read as strtol's overflow report.
  errno = 0;
  char* end = nullptr;
  // Base 10, and the whole text must be used: "48000" gives 48000, while "44.1k" stops at the dot
  // and is refused. strtol also accepts leading spaces and a sign, so " +9000" passes.
  const long number = std::strtol(text.c_str(), &end, 10);
  // Overflow sets errno, and the range check then keeps the cast to int from losing digits.
  if (errno != 0 || *end != '\0' || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after a as its value and moves i past it, so the value is not read as an
    // option. A missing or empty next argument is an error naming a; any other next word, even one
    // starting with --, becomes the value.
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      options->help = true;
    } else if (a == "--stop") {
      options->stop = true;
    } else if (a == "--foreground") {
      options->foreground = true;
    } else if (a == "--verbose") {
      options->verbose = true;
    } else if (a == "--wav") {
      if (!value(&options->wav)) return false;
    } else if (a == "--log") {
      if (!value(&options->log)) return false;
    } else if (a == "--rate") {
      std::string text;
      if (!value(&text)) return false;
      // WholeNumber writes only on success, so a refused rate leaves no partial value behind.
      if (!WholeNumber(text, kMinRate, kMaxRate, &options->rate)) {
        *error = "--rate takes a whole number of Hz from 8000 to 192000, not " + text;
        return false;
      }
    } else if (a == "--exit-when-idle") {
      std::string text;
      if (!value(&text)) return false;
      // The range starts at 1, so 0 keeps its meaning of never ending when idle.
      if (!WholeNumber(text, 1, kMaxIdleSeconds, &options->exit_when_idle)) {
        *error = "--exit-when-idle takes a whole number of seconds from 1 to 86400, not " + text;
        return false;
      }
    } else {
      *error = "unknown argument: " + a;
      return false;
    }
  }
  // A given rate or idle time is never 0, because both ranges exclude it, so non-zero means the
  // option was present. --foreground and --verbose are allowed alongside --stop.
  if (options->stop && (!options->wav.empty() || !options->log.empty() || options->rate != 0 ||
                        options->exit_when_idle != 0)) {
    *error = "--stop takes no other options";
    return false;
  }
  return true;
}

std::string HelpText(const std::string& name) {
  // The continuation line is indented by 8 + name.size() spaces: the 7 of "Usage: ", the name, and
  // one space. This puts its options under "[--wav"; for "sounddrv" that is 16 spaces.
  return "Usage: " + name + " [--wav FILE] [--rate HZ] [--log FILE] [--foreground]\n" +
         std::string(8 + name.size(), ' ') + "[--verbose] [--exit-when-idle SECONDS]\n       " +
         name + " --stop\n       " + name + " -h | --help | --version\n\n" + name +
         " is the resident FM sound driver that " +
         platform::command_line::SiblingName(name, "sounddrv", "songplay") +
         R"( plays
through. Start it once; it prints where it listens, goes into the background
and stays there, playing what programs send it on its own clock. It keeps
playing what it holds after a program ends, and serves one program at a time:
a second program that calls it waits until the first has gone. After 10
seconds with nothing to play and no program connected it closes the audio
device and sleeps; the next call opens it again.

  (no option)     play to the audio device (SDL2; SDL_AUDIODRIVER picks the
                  driver, e.g. "dummy" for no sound card).
  --wav FILE      render to a 16-bit mono WAV file instead, as fast as the
                  machine allows. Time moves by sample count, not by the wall
                  clock: the same calls always give the same file. The file is
                  written when the playing program has gone (and no other has
                  come within a second), when the driver is asked to stop, or on
                  a signal; then the driver ends. Until then it is FILE.part
                  (FILE.XXXXXX.part when something has that name), which is
                  kept (and the log and the system log say so) when the file
                  cannot be written then.
  --rate HZ       sample rate of the file (default 44100) or wanted device
                  rate (default 48000). The FM chip runs at 49716 Hz and is
                  resampled with a low-pass filter.
  --log FILE      write every call the driver receives, with the sample at
                  which it came and its answer, to FILE.
  --foreground    stay in the foreground instead of going into the background.
  --exit-when-idle SECONDS
                  end after SECONDS with nothing to play and no program
                  connected (the service unit that starts the driver on the
                  first call sets 300; its socket starts it again).
  --verbose       show the audio library's own messages, which are otherwise
                  kept off the terminal.
  --stop          ask the running driver to stop, however it was started (a
                  --wav driver writes its file first), and wait until it has.
  -h, --help      show this text.
  --version       show the version.

Where it listens: $SOUNDDRV_SOCKET when set; else $XDG_RUNTIME_DIR/sounddrv.sock
when that directory is private; else /tmp/sounddrv-UID/sounddrv.sock in a
directory only this user can enter. Only the same user can connect.

Where a driver or its socket unit already listens, --wav is refused:
)" + platform::command_line::SiblingName(name, "sounddrv", "songplay") +
         R"( --wav renders a song without a driver.

Exit status: 0 done, 1 failure (message on standard error), 2 bad arguments.
)";
}

}  // namespace sounddrv
