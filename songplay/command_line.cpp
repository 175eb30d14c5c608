/*
 * Parses songplay's arguments in one pass, then checks how they combine. Each value option found
 * by TakeOptionValue writes its field; --rate and --picture stay text until checked; an unknown
 * long option fails; everything else, and all after --, is a song. The checks run in a fixed
 * order, so the first conflict found is the one reported.
 */
#include "songplay/command_line.h"

#include <cstdlib>

#include "platform/command_line.h"
#include "songplay/piano_roll.h"
#include "songplay/sound_file.h"

namespace songplay {

namespace {

constexpr long kMinRate = 8000;
constexpr long kMaxRate = 192000;

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error) {
  *line = CommandLine{};
  std::string rate_text;
  std::string picture_text;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end) {
      line->songs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string value;
    bool missing = false;
    std::string* target = nullptr;
    for (auto [name, where] : {std::pair{"--wav", &line->wav},
                               {"--out", &line->out},
                               {"--midi", &line->midi},
                               {"--make-rol", &line->make_rol},
                               {"--rate", &rate_text},
                               {"--picture", &picture_text},
                               {"--bank", &line->bank}}) {
      // Gets i by address, so the outer loop resumes from wherever it is left.
      if (platform::command_line::TakeOptionValue(args, &i, name, &value, &missing)) {
        if (missing) {
          *error = std::string(name) + " needs a value";
          return false;
        }
        target = where;
        break;
      }
    }
    // A repeated option keeps its last value.
    if (target != nullptr) {
      *target = value;
      continue;
    }
    if (platform::command_line::IsLongOption(arg)) {
      *error = "unknown option: " + arg;
      return false;
    }
    line->songs.push_back(arg);
  }
  // The booleans sum as ints: --wav with --midi gives 2.
  const int outputs =
      !line->wav.empty() + !line->out.empty() + !line->midi.empty() + !line->make_rol.empty();
  if (outputs > 1) {
    *error = "--wav, --out, --midi and --make-rol each name the one file to write: give only one";
    return false;
  }
  if (!picture_text.empty()) {
    // Checked before any number is parsed, so --picture 64 --rate x reports this conflict.
    if (outputs > 0 || !line->bank.empty() || !rate_text.empty()) {
      *error = "--picture draws the notes alone: it takes no other output, --rate or --bank";
      return false;
    }
    char* end = nullptr;
    const long side = std::strtol(picture_text.c_str(), &end, 10);
    // The end test rejects trailing text: '64px' fails, '64' passes.
    if (*end != '\0' || side < 1 || side > kMaxPictureSide) {
      *error = "--picture needs a size in pixels, 1 to " + std::to_string(kMaxPictureSide) +
               ", not '" + picture_text + "'";
      return false;
    }
    if (line->songs.size() != 2) {
      *error = "--picture takes a size, a song and the PNG file to write";
      return false;
    }
    line->picture = static_cast<int>(side);
    // Returns before the output checks, which a picture does not need.
    return true;
  }
  if (!line->out.empty() && !SoundFormatOf(line->out)) {
    *error = "--out takes the format from the file's extension: " + KnownSoundExtensions() +
             ", not " + line->out;
    return false;
  }
  if (!rate_text.empty()) {
    // So --rate with --midi, with --make-rol or with no output fails.
    if (line->wav.empty() && line->out.empty()) {
      *error =
          "--rate is the rate of the file that --wav or --out writes; the driver plays at its "
          "own";
      return false;
    }
    char* end = nullptr;
    const long rate = std::strtol(rate_text.c_str(), &end, 10);
    // Inclusive bounds: 44100 passes, while '44.1k' stops at the dot and fails.
    if (*end != '\0' || rate < kMinRate || rate > kMaxRate) {
      *error = "--rate takes a whole number of Hz from 8000 to 192000, not " + rate_text;
      return false;
    }
    line->rate = static_cast<int>(rate);
  }
  // rate is nonzero only when --rate was given; the default rate is not checked against the
  // format.
  if (!line->out.empty() && line->rate != 0) {
    const std::string refusal = RateRefusal(*SoundFormatOf(line->out), line->rate);
    if (!refusal.empty()) {
      *error = "--out " + line->out + ": " + refusal;
      return false;
    }
  }
  const std::string option = OutputOption(*line);
  // Playing takes any number of songs.
  if (option.empty()) return true;
  // Checked before the general rule, for its own wording about a MIDI input.
  if (option == "--make-rol" && line->songs.size() != 1) {
    *error = line->songs.empty() ? "--make-rol needs the MIDI file to convert"
                                 : "--make-rol converts one MIDI file";
    return false;
  }
  if (line->songs.size() != 1) {
    const bool midi = option == "--midi";
    *error = option + (line->songs.empty()
                           ? (midi ? " needs the song to write" : " needs the song to render")
                           : (midi ? " writes one song" : " renders one song"));
    return false;
  }
  return true;
}

std::string OutputOption(const CommandLine& line) {
  // The order matters only when more than one is set, which ParseCommandLine refuses.
  if (!line.wav.empty()) return "--wav";
  if (!line.out.empty()) return "--out";
  if (!line.midi.empty()) return "--midi";
  if (!line.make_rol.empty()) return "--make-rol";
  return "";
}

}  // namespace songplay
