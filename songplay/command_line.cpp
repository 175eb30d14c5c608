#include "songplay/command_line.h"

#include <cstdlib>

#include "platform/command_line.h"

namespace songplay {

namespace {

constexpr long kMinRate = 8000;
constexpr long kMaxRate = 192000;

// The value of "--name VALUE" or "--name=VALUE"; false when arg is not that option.
bool TakeValue(const std::vector<std::string>& args, size_t* i, const std::string& name,
               std::string* value, bool* missing) {
  const std::string& arg = args[*i];
  if (arg.starts_with(name + "=")) {
    *value = arg.substr(name.size() + 1);
    *missing = value->empty();
    return true;
  }
  if (arg != name) return false;
  *missing = *i + 1 >= args.size();
  if (!*missing) *value = args[++*i];
  return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* line, std::string* error) {
  *line = CommandLine{};
  std::string rate_text;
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
    for (auto [name, where] :
         {std::pair{"--wav", &line->wav}, {"--rate", &rate_text}, {"--bank", &line->bank}}) {
      if (TakeValue(args, &i, name, &value, &missing)) {
        if (missing) {
          *error = std::string(name) + " needs a value";
          return false;
        }
        target = where;
        break;
      }
    }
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
  if (!rate_text.empty()) {
    if (line->wav.empty()) {
      *error = "--rate is the rate of the file that --wav writes; the driver plays at its own";
      return false;
    }
    char* end = nullptr;
    const long rate = std::strtol(rate_text.c_str(), &end, 10);
    if (*end != '\0' || rate < kMinRate || rate > kMaxRate) {
      *error = "--rate takes a whole number of Hz from 8000 to 192000, not " + rate_text;
      return false;
    }
    line->rate = static_cast<int>(rate);
  }
  if (line->wav.empty()) return true;
  if (line->songs.size() != 1) {
    *error = line->songs.empty() ? "--wav needs the song to render" : "--wav renders one song";
    return false;
  }
  return true;
}

}  // namespace songplay
