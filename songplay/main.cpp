// songplay: plays one ROL song through the resident FM sound driver.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/host/dos_posix.h"
#include "songplay/command_line.h"
#include "songplay/make_rol.h"
#include "songplay/picture_mode.h"
#include "songplay/piped_song.h"
#include "songplay/render_wav.h"
#include "songplay/run.h"
#include "songplay/song_to_midi.h"

namespace {

namespace cli = platform::command_line;

std::string HelpText(const std::string& name) {
  const std::string driver = cli::SiblingName(name, "songplay", "sounddrv");
  return "Usage: " + name + " [--bank FILE] [SONG]\n       " + name +
         " --wav OUT.wav [--rate HZ] [--bank FILE] SONG\n       " + name +
         " --out FILE [--rate HZ] [--bank FILE] SONG\n       " + name +
         " --midi OUT.mid [--bank FILE] SONG\n       " + name +
         " --make-rol OUT.rol [--bank FILE] IN.mid\n       " + name +
         " --picture SIZE SONG OUT.png\n       " + name + " -h | --help | --version\n" +
         R"(
Plays the ROL song SONG through the resident FM sound driver ()" +
         driver + R"(, which
must be running). Without SONG it shows the driver's version and asks for the
file name. It ends once the whole song is handed to the driver, or when a key
is pressed; the driver plays on until it has played everything it was given.

Options:
  --wav OUT.wav   render the song to this WAV file (16-bit mono) with the
                  driver's own synthesis inside )" +
         name + R"(: no driver needs to
                  run, and one that runs is left alone. The file is the same,
                  byte for byte, as )" +
         driver + R"( --wav makes of the song. On a
                  terminal a progress line shows on standard error. Errors are
                  one line on standard error, exit status 1, and no file.
  --out FILE      render as --wav does, in the format the extension names:
                  .wav (as --wav), .flac (lossless: the same samples), .ogg
                  (Ogg Vorbis) or .mp3, written by the sound file library
  --midi OUT.mid  write the song as a Standard MIDI File: a tempo track, then
                  a track for each voice with notes; instruments become General
                  MIDI programs by the words of their names, the drums of a
                  percussive song play on channel 10
  --make-rol OUT.rol IN.mid
                  make a ROL song of the Standard MIDI File IN.mid (type 0
                  or 1) with the instruments of the bank that will play it
                  (standard.bnk as for OUT.rol, or --bank): MIDI channel 10
                  plays on the five drums. Standard error tells the ticks
                  chosen and the largest timing error, the notes left out for
                  want of a voice, and the instrument for each program.
  --picture SIZE SONG OUT.png
                  draw the song as a piano roll (time left to right, pitch
                  bottom to top, each voice in its own colour), 4:3, its larger
                  side SIZE pixels (1 to 4096), for a file manager's
                  thumbnails; no driver, bank or terminal needed, no other
                  file written. Errors as for --wav.
  --rate HZ       sample rate of the rendered file, 8000 to 192000 (default
                  44100)
  --bank FILE     take the instruments from FILE instead of standard.bnk

Error lines:
  Error = -2   the song file cannot be opened (no such file)
  Error = -3   the song file cannot be read: not a ROL song, or cut short
  Error = -6   no instrument bank was found, or it is not one; the next line
               names every place looked at
  Sound driver not installed, aborting application
               no driver answers: start it with )" +
         driver + R"(

Files:
  SONG           the song, named relative to the current folder; a pipe is
                 read whole first (at most 16 MiB)
  standard.bnk   the instrument bank: in the current folder (any letter case),
                 else beside SONG, else $FLICKBINDER_BANK, else the package's
                 own (/usr/share/flickbinder); one that is not a readable
                 regular file is passed over

Environment:
  FLICKBINDER_BANK  the bank to take in place of the package's
  SOUNDDRV_SOCKET   the driver's socket, when set
  XDG_RUNTIME_DIR   else the driver's socket is $XDG_RUNTIME_DIR/sounddrv.sock

Examples:
  )" + name +
         R"( demo.rol
  )" + name +
         R"( --wav demo.wav demo.rol
  )" + name +
         R"( --out demo.flac --rate 22050 demo.rol
  )" + name +
         R"( --midi demo.mid --bank other.bnk demo.rol
  )" + name +
         R"( --make-rol tune.rol tune.mid
  )" + name +
         R"( --picture 256 demo.rol demo.png

Exit status: 0 when the song was played (or stopped by a key) or the file
written; 1 when nothing was played (no driver, an error line) or the song,
the bank or the file fails; 2 an option it does not know or cannot use.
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
  platform::host::PosixDos files;
  songplay::PipedSongDos dos(files);
  // --make-rol reads its MIDI file once, itself, pipe or not.
  if (!line.songs.empty() && line.make_rol.empty() && !dos.HoldWhenPiped(line.songs[0], &error)) {
    cli::PrintNamedLine(stderr, name, error);
    return 1;
  }
  if (!line.wav.empty() || !line.out.empty()) return songplay::RenderSongToFile(line, dos, stderr);
  if (!line.midi.empty()) return songplay::WriteSongAsMidi(line, dos, stderr);
  if (!line.make_rol.empty()) return songplay::MakeRolFromMidi(line, dos, stderr);
  if (line.picture != 0) return songplay::WritePianoRoll(line, dos, stderr);
  songplay::RunOptions options;
  options.bank = line.bank;
  options.name = name;
  return songplay::RunSongplay(line.songs, stdin, stdout, stderr, dos, options);
}
