/*
 * Writes a picture's emulated screen as a PNG. It parses the arguments with the shared reader and
 * refuses an OUT that names the picture. It then starts the picture kit afresh and shows the
 * picture through ShowPicture, as the viewer would. Finally it copies the current frame, leaves
 * graphics mode and writes the frame to OUT.
 */
#include "picshow/png_mode.h"

#include "picshow/out_picture_letter.h"
#include "picshow/picshow.h"
#include "picture/display_types.h"
#include "picture/kit.h"
#include "platform/command_line.h"
#include "platform/display/png_file.h"
#include "platform/host/same_file.h"

namespace picshow {

namespace {

namespace kit = picture;

constexpr char kOption[] = "--png";

// The flag callback is null, so this mode has no flags and takes unknown long options as
// arguments. The letter A is allowed here, which lets the kit choose the type.
const OutPictureLetterMode kMode{kOption, "PNG", "a picture and a display letter (A to W)",
                                 "A to W", nullptr};

int Fail(std::FILE* err, const std::string& name, const std::string& message) {
  platform::command_line::PrintNamedLine(err, name, message);
  return 1;
}

// False with the message for the error line; no file is left behind.
bool WriteWhole(const std::string& path, const platform::display::Frame& frame,
                std::string* error) {
  std::string why;
  if (platform::display::WritePng(path, frame, &why)) return true;
  *error = "cannot write " + path + ": " + why;
  return false;
}

}  // namespace

bool WantsPng(const std::vector<std::string>& args) {
  return platform::command_line::HasOption(args, kOption);
}

int RunPngMode(const std::vector<std::string>& args, const std::string& name, std::FILE* err) {
  OutPictureLetter parsed;
  std::string error;
  if (!ParseOutPictureLetter(args, kMode, &parsed, &error)) {
    return platform::command_line::UsageError(name, error, err);
  }
  const std::string& picture = parsed.picture;
  const std::string& letter = parsed.letter;

  if (const std::string over = platform::host::OutputOverInput(parsed.out, {picture});
      !over.empty()) {
    return Fail(err, name, over);
  }

  kit::InitPictureKit();
  // The file asked for is the only one written.
  kit::pictureKit.CapturePath.clear();

  // On failure, WhyNotShown builds the reason from the failure the kit recorded during this
  // ShowPicture call.
  if (!ShowPicture(picture, DisplayNumberOf(letter))) {
    return Fail(err, name, WhyNotShown(picture, letter));
  }
  // The frame is copied while the graphics mode is still set, before SetGraphicsMode(0) leaves it.
  const platform::display::Frame frame = kit::CurrentFrame();
  kit::SetGraphicsMode(0);
  if (!WriteWhole(parsed.out, frame, &error)) return Fail(err, name, error);
  return 0;
}

}  // namespace picshow
