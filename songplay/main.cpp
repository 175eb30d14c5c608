// songplay: plays one ROL song through the resident FM sound driver.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/host/dos_posix.h"
#include "songplay/command_line.h"
#include "songplay/render_wav.h"
#include "songplay/run.h"

namespace {

namespace cli = platform::command_line;

std::string HelpText(const std::string& name) {
  return "Usage: " + name + " [--bank FILE] [SONG]\n       " + name +
         " --wav OUT.wav [--rate HZ] [--bank FILE] SONG\n       " + name + " --help | --version\n" +
         R"(
Plays the ROL song SONG through the resident FM sound driver (sounddrv, which
must be running), with the instruments of standard.bnk in the current folder.
Without SONG it shows the driver's version and asks for the file name. It ends
once the whole song is handed to the driver, or when a key is pressed; the
driver plays on until it has played everything it was given.

Options:
  --wav OUT.wav   render the song to this WAV file (16-bit mono) with the
                  driver's own synthesis inside songplay: no driver needs to
                  run, and one that runs is left alone. The file is the same,
                  byte for byte, as sounddrv --wav makes of the song. On a
                  terminal a progress line shows on standard error. Errors are
                  one line on standard error, exit status 1, and no file.
  --rate HZ       sample rate of the WAV file, 8000 to 192000 (default 44100)
  --bank FILE     take the instruments from FILE instead of standard.bnk
                  (when playing through the driver too)

Error lines:
  Error = -2   the song file cannot be opened (no such file)
  Error = -3   the song file cannot be read: not a ROL song, or cut short
  Error = -6   standard.bnk is missing from the current folder or is not an
               instrument bank
  Sound driver not installed, aborting application
               no driver answers: start it with sounddrv

Files:
  SONG           the song, named relative to the current folder
  standard.bnk   the instrument bank, in the current folder (any letter case)

Environment:
  SOUNDDRV_SOCKET   the driver's socket, when set
  XDG_RUNTIME_DIR   else the driver's socket is $XDG_RUNTIME_DIR/sounddrv.sock

Example:
  )" + name +
         R"( --wav demo.wav demo.rol

Exit status: 0, also after an error line when playing; with --wav 0 when the
file is written, 1 when the song, the bank or the file fails; 2 an option it
does not know or cannot use.
)";
}

}  // namespace

int main(int argc, char** argv) {
  const cli::Invocation invocation = cli::ReadInvocation(argc, argv, "songplay");
  if (const auto answered = cli::AnswerHelpOrVersion(invocation, HelpText)) return *answered;
  const std::string& name = invocation.name;
  const std::vector<std::string>& args = invocation.args;
  songplay::CommandLine line;
  std::string error;
  if (!songplay::ParseCommandLine(args, &line, &error)) return cli::UsageError(name, error);
  platform::PosixDos dos;
  if (!line.wav.empty()) return songplay::RenderSongToWav(line, dos, stderr);
  songplay::RunOptions options;
  options.bank = line.bank;
  return songplay::RunSongplay(line.songs, stdin, stdout, stderr, dos, options);
}
