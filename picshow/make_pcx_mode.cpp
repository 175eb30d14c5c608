/*
 * Turns --make-pcx OUT, a picture and a display letter into a PCX file. ParseOutPictureLetter
 * reads the arguments, with this mode's own --dither and --no-dither flags, and TypeOf checks the
 * letter against the display-type table. The output is refused if it names the input. The input is
 * then read whole under a size cap, made into a picture for the type by MakePictureOfPhoto, and
 * encoded. OUT is replaced only after all of these steps succeed, so every failure returns before
 * anything is written.
 */
#include "picshow/make_pcx_mode.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "picshow/out_picture_letter.h"
#include "picshow/picshow.h"
#include "picture/display_types.h"
#include "picture/photo_to_pcx.h"
#include "platform/command_line.h"
#include "platform/host/found_file.h"
#include "platform/host/replace_file.h"
#include "platform/host/same_file.h"

namespace picshow {

namespace {

namespace kit = picture;

constexpr std::string_view kOption = "--make-pcx";

// Larger inputs are refused before they are read: 12 megapixels of JPEG
// take a few megabytes, a PNG of the largest picture read whole 256.
constexpr size_t kMaxInputBytes = size_t{1} << 30;

// The display type the letter names, or nullptr with the reason.
const kit::DisplayType* TypeOf(const std::string& letter, std::string* error) {
  // DisplayNumberOf takes the letter's character code less 66, so "A" gives -1. It is refused here
  // because a PCX is made for one named type.
  const int number = DisplayNumberOf(letter);
  if (number == -1) {
    *error = "--make-pcx needs the display type named: a letter B to W (A lets the viewer choose)";
    return nullptr;
  }
  // Other characters give numbers outside the table, and FindDisplayType returns nullptr for them.
  // For example, "0" is 48 less 66, which is -18.
  const kit::DisplayType* type = kit::FindDisplayType(number);
  if (type == nullptr) {
    *error = "the letter '" + letter + "' names no display type (B to W)";
    return nullptr;
  }
  if (!kit::CanMakeFor(*type)) {
    *error = "display type " + std::string(type->name) +
             " has two fixed colours and no palette: the viewer shows no picture on it";
    return nullptr;
  }
  return type;
}

// The whole file, which may be a pipe; false with the reason.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
  const platform::host::FoundFile read =
      platform::host::ReadNamedFile(path, kMaxInputBytes, &bytes);
  // On failure, the reason is the size cap when the fault says so, and otherwise the errno text
  // that the read left.
  if (read.Serves()) return true;
  *error = read.fault == platform::host::FoundFileFault::kTooLarge ? "too large: more than 1 GiB"
                                                                   : std::strerror(read.err);
  return false;
}

// Status 1 is for a failed input or output file. Usage errors return UsageError's status instead.
int Fail(std::FILE* err, const std::string& name, const std::string& message) {
  platform::command_line::PrintNamedLine(err, name, message);
  return 1;
}

}  // namespace

bool WantsMakePcx(const std::vector<std::string>& args) {
  return platform::command_line::HasOption(args, kOption);
}

int RunMakePcxMode(const std::vector<std::string>& args, const std::string& name, std::FILE* err) {
  // Each --dither or --no-dither overwrites this value, so the last one given wins: "--dither
  // --no-dither" leaves 0.
  int diffuse = -1;  // -1: the type's default
  const OutPictureLetterMode mode{kOption, "PCX",
                                  "a picture (PNG, JPEG or PCX) and a display letter (B to W)",
                                  "B to W", [&diffuse](const std::string& arg) {
                                    if (arg != "--dither" && arg != "--no-dither") return false;
                                    diffuse = arg == "--dither" ? 1 : 0;
                                    return true;
                                  }};
  OutPictureLetter parsed;
  std::string error;
  const kit::DisplayType* type = nullptr;
  if (!ParseOutPictureLetter(args, mode, &parsed, &error) ||
      (type = TypeOf(parsed.letter, &error)) == nullptr) {
    return platform::command_line::UsageError(name, error, err);
  }
  const std::string& input = parsed.picture;
  // This check comes before any reading, so an OUT that names the input is never replaced. A
  // non-empty result is the message to print.
  if (const std::string over = platform::host::OutputOverInput(parsed.out, {input});
      !over.empty()) {
    return Fail(err, name, over);
  }
  std::vector<uint8_t> bytes;
  if (!ReadWhole(input, bytes, &error)) return Fail(err, name, input + ": " + error);
  // With neither flag, diffuse is still -1 and the type's default decides. With --no-dither,
  // diffuse is 0 and diffused is false.
  const bool diffused = diffuse < 0 ? kit::DiffuseByDefault(*type) : diffuse == 1;
  kit::MadePicture made;
  std::string warning;
  if (!kit::MakePictureOfPhoto(bytes, *type, diffused, made, &error, &warning)) {
    return Fail(err, name, input + ": " + error);
  }
  // A viewer shows such a photograph: the picture is made, and the user told.
  if (!warning.empty()) platform::command_line::PrintNamedLine(err, name, input + ": " + warning);
  const std::vector<uint8_t> file = kit::EncodeMadePicture(made);
  // The view borrows the bytes of file, which must stay alive through the ReplaceFileWith call
  // below.
  const std::string_view view(reinterpret_cast<const char*>(file.data()), file.size());
  if (!platform::host::ReplaceFileWith(parsed.out, view, ".part", &error))
    return Fail(err, name, error);
  return 0;
}

}  // namespace picshow
