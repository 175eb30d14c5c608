/*
 * Makes a PNG thumbnail of a picture. Its own parser takes --thumbnail SIZE in any position before
 * "--", plus exactly two other words: the picture, then the output. The output is refused if it
 * names the picture. ShowFileOnChosenType then renders the picture on a type it picks,
 * ThumbnailSize fits that frame within SIZE for the type, and ScaleFrame and WritePng produce the
 * file. Each failure after parsing prints one named line and returns 1.
 */
#include "picshow/thumbnail_mode.h"

#include <charconv>

#include "picshow/picshow.h"
#include "picture/picture_file.h"
#include "picture/thumbnail.h"
#include "platform/command_line.h"
#include "platform/display/png_file.h"
#include "platform/host/same_file.h"

namespace picshow {

namespace {

namespace cli = platform::command_line;
namespace kit = picture;

constexpr char kOption[] = "--thumbnail";

// side stays 0 until a --thumbnail value is read. rest keeps the positional words in the order
// given.
struct ThumbnailArguments {
  int side = 0;
  std::vector<std::string> rest;  // picture and PNG file
};

// The whole text must be a number from 1 to the maximum. "12px" stops before "px" and fails, "0"
// is below 1, and from_chars accepts no leading '+' or space.
bool ReadSide(const std::string& text, int* side) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, *side);
  return ec == std::errc() && at == end && *side >= 1 && *side <= kit::kMaxThumbnailSide;
}

// False with a message for a missing or bad size or a wrong number of arguments.
bool Parse(const std::vector<std::string>& args, ThumbnailArguments* parsed, std::string* error) {
  const std::string size_needed = std::string(kOption) + " needs a size in pixels, 1 to " +
                                  std::to_string(kit::kMaxThumbnailSide);
  bool options_end = false, have_side = false, missing = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end &&
               platform::command_line::TakeOptionValue(args, &i, kOption, &value, &missing)) {
      // A --thumbnail at the very end has no value. The loop stops, and the size-needed message
      // follows.
      if (missing && i + 1 >= args.size()) break;
      if (!ReadSide(value, &parsed->side)) {
        *error = size_needed + ", not '" + value + "'";
        return false;
      }
      // A second --thumbnail is read again, and its value replaces the first.
      have_side = true;
    } else if (!options_end && arg.starts_with("--")) {
      *error = "unknown option: " + arg;
      return false;
    } else {
      parsed->rest.push_back(arg);
    }
  }
  if (!have_side) {
    *error = size_needed;
    return false;
  }
  if (parsed->rest.size() != 2) {
    *error = std::string(kOption) + " takes a size, a picture and the PNG file to write";
    return false;
  }
  return true;
}

}  // namespace

bool WantsThumbnail(const std::vector<std::string>& args) {
  return platform::command_line::HasOption(args, kOption);
}

int RunThumbnailMode(const std::vector<std::string>& args, const std::string& name,
                     std::FILE* err) {
  ThumbnailArguments parsed;
  std::string error;
  if (!Parse(args, &parsed, &error)) {
    return cli::UsageError(name, error, err);
  }
  const std::string& picture = parsed.rest[0];
  const std::string& out = parsed.rest[1];

  if (const std::string over = platform::host::OutputOverInput(out, {picture}); !over.empty()) {
    cli::PrintNamedLine(err, name, over);
    return 1;
  }

  kit::PictureAsShown shown;
  if (const kit::LoadError e = kit::ShowFileOnChosenType(picture, shown);
      e != kit::LoadError::kOk) {
    cli::PrintNamedLine(err, name, picture + ": " + kit::LoadErrorText(e));
    return 1;
  }
  const kit::PixelSize size =
      kit::ThumbnailSize(shown.frame.width, shown.frame.height, *shown.type, parsed.side);
  const platform::display::Frame thumbnail = kit::ScaleFrame(shown.frame, size.width, size.height);
  std::string why;
  if (!platform::display::WritePng(out, thumbnail, &why)) {
    cli::PrintNamedLine(err, name, "cannot write " + out + ": " + why);
    return 1;
  }
  return 0;
}

}  // namespace picshow
