// songplay: plays one ROL song through the resident FM sound driver.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/dos_posix.h"
#include "songplay/command_line.h"
#include "songplay/render_wav.h"
#include "songplay/run.h"

namespace {

namespace cli = platform::command_line;

std::string HelpText(const std::string& name) {
  return "Usage: " + name + " [SONG]\n       " + name + " --help | --version\n" + R"(
Plays the ROL song SONG through the resident FM sound driver (sounddrv, which
must be running), with the instruments of standard.bnk in the current folder.
Without SONG it shows the driver's version and asks for the file name. It ends
once the whole song is handed to the driver, or when a key is pressed; the
driver plays on until it has played everything it was given.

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

Exit status: 0, also after an error line; 2 an option it does not know.
)";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = cli::InvokedName(argc > 0 ? argv[0] : nullptr, "songplay");
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (cli::StandardRequest(args)) {
    case cli::Request::kHelp:
      std::fputs(HelpText(name).c_str(), stdout);
      return 0;
    case cli::Request::kVersion:
      cli::PrintVersion(name);
      return 0;
    case cli::Request::kRun:
      break;
  }
  songplay::CommandLine line;
  std::string error;
  if (!songplay::ParseCommandLine(args, &line, &error)) return cli::UsageError(name, error);
  platform::PosixDos dos;
  if (!line.wav.empty()) return songplay::RenderSongToWav(line, dos, stderr);
  songplay::RunOptions options;
  options.bank = line.bank;
  return songplay::RunSongplay(line.songs, stdin, stdout, stderr, dos, options);
}
