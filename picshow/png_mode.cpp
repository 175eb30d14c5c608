#include "picshow/png_mode.h"

#include "picshow/picshow.h"
#include "picture/colour/display_types.h"
#include "picture/kit.h"
#include "platform/command_line.h"
#include "platform/display/png_file.h"
#include "platform/host/same_file.h"

namespace picshow {

namespace {

namespace kit = picture;

constexpr char kOption[] = "--png";

struct PngArguments {
  std::string out;
  std::vector<std::string> rest;  // picture and letter
};

// False with a message for a missing file name or a wrong number of arguments.
bool Parse(const std::vector<std::string>& args, PngArguments* parsed, std::string* error) {
  bool options_end = false, missing = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end &&
               platform::command_line::TakeOptionValue(args, &i, kOption, &parsed->out, &missing)) {
      if (missing) break;
    } else {
      parsed->rest.push_back(arg);
    }
  }
  if (parsed->out.empty()) {
    *error = "--png needs the name of the PNG file to write";
    return false;
  }
  if (parsed->rest.size() != 2) {
    *error = "--png takes a picture and a display letter (A to W)";
    return false;
  }
  // The viewer's own two arguments look at the first character only, as
  // the catalogue program calls it; here a letter is one letter.
  if (parsed->rest[1].size() != 1) {
    *error = "the display letter is one letter, A to W, not '" + parsed->rest[1] + "'";
    return false;
  }
  return true;
}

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
  PngArguments parsed;
  std::string error;
  if (!Parse(args, &parsed, &error)) {
    return platform::command_line::UsageError(name, error, err);
  }
  const std::string& picture = parsed.rest[0];
  const std::string& letter = parsed.rest[1];

  if (const std::string over = platform::OutputOverInput(parsed.out, {picture}); !over.empty()) {
    return Fail(err, name, over);
  }

  kit::InitPictureKit();
  // The file asked for is the only one written.
  kit::pictureKit.CapturePath.clear();

  if (!ShowPicture(picture, DisplayNumberOf(letter))) {
    return Fail(err, name, WhyNotShown(picture, letter));
  }
  const platform::display::Frame frame = kit::CurrentFrame();
  kit::SetGraphicsMode(0);
  if (!WriteWhole(parsed.out, frame, &error)) return Fail(err, name, error);
  return 0;
}

}  // namespace picshow
