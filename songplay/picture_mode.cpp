/*
 * Runs the picture mode. It refuses a PNG that would overwrite the song, draws the piano roll at
 * the 4:3 size given by line.picture, and writes the PNG. Each failure becomes one line on `err`
 * and status 1 through Fail.
 */
#include "songplay/picture_mode.h"

#include "platform/display/png_file.h"
#include "platform/host/same_file.h"
#include "songplay/output_checks.h"
#include "songplay/piano_roll.h"

namespace songplay {

int WritePianoRoll(const CommandLine& line, platform::Dos& dos, std::FILE* err) {
  const std::string& song = line.songs[0];
  const std::string& png = line.songs[1];
  // The clash test comes before drawing, so a refused run never reads the song.
  if (const std::string clash = platform::host::OutputOverInput(png, {song}); !clash.empty()) {
    return Fail(err, clash);
  }
  const PictureSize size = PianoRollSize(line.picture);
  platform::display::Frame frame;
  int dos_error = 0;
  switch (DrawPianoRoll(dos, song, size.width, size.height, &frame, &dos_error)) {
    case PianoRollResult::kCannotOpen:
      return Fail(err, "the song " + song + ": " + SongOpenFailure(dos_error, dos.LastFailure()));
    case PianoRollResult::kDamaged:
      return Fail(err, song + " is not a ROL song, or it is damaged");
    case PianoRollResult::kDrawn:
      break;
  }
  std::string why;
  if (!platform::display::WritePng(png, frame, &why)) {
    return Fail(err, "cannot write " + png + ": " + why);
  }
  return 0;
}

}  // namespace songplay
