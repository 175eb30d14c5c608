#include "platform/command_line.h"

#include <errno.h>

#include <cstdio>

#include "fb_version.h"
#include "platform/path_names.h"

namespace platform::command_line {

std::string InvokedName(const char* argv0, std::string_view fallback) {
  const std::string name = BaseName(argv0 != nullptr ? argv0 : "");
  return name.empty() ? std::string(fallback) : name;
}

std::string SiblingName(std::string_view invoked, std::string_view own, std::string_view sibling) {
  const std::string_view prefix =
      invoked.ends_with(own) ? invoked.substr(0, invoked.size() - own.size()) : "";
  return std::string(prefix) + std::string(sibling);
}

Invocation ReadInvocation(int argc, char** argv, std::string_view fallback) {
  const bool named = argc > 0 && argv != nullptr;
  return {InvokedName(named ? argv[0] : nullptr, fallback),
          named ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{}};
}

Request StandardRequest(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") return Request::kHelp;
    if (a == "--version") return Request::kVersion;
  }
  return Request::kRun;
}

void PrintVersion(std::string_view name) {
  std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(), FB_VERSION);
}

std::optional<int> AnswerHelpOrVersion(const Invocation& invocation,
                                       std::string (*helpText)(const std::string& name)) {
  switch (StandardRequest(invocation.args)) {
    case Request::kHelp:
      std::fputs(helpText(invocation.name).c_str(), stdout);
      return 0;
    case Request::kVersion:
      PrintVersion(invocation.name);
      return 0;
    case Request::kRun:
      break;
  }
  return std::nullopt;
}

void PrintNamedLine(std::FILE* to, std::string_view name, std::string_view message) {
  std::fprintf(to, "%.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(message.size()), message.data());
}

void PrintNamedLine(std::FILE* to, std::string_view message) {
  PrintNamedLine(to, program_invocation_short_name, message);
}

int UsageError(std::string_view name, std::string_view message, std::FILE* to) {
  PrintNamedLine(to, name, message);
  std::fprintf(to, "Try '%.*s --help'.\n", static_cast<int>(name.size()), name.data());
  return kUsageError;
}

bool IsLongOption(std::string_view arg) {
  return arg.size() > 2 && arg.substr(0, 2) == "--";
}

namespace {

bool IsWithValue(std::string_view arg, std::string_view name) {
  return arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=';
}

}  // namespace

bool TakeOptionValue(const std::vector<std::string>& args, size_t* i, std::string_view name,
                     std::string* value, bool* missing) {
  const std::string& arg = args[*i];
  if (IsWithValue(arg, name)) {
    *value = arg.substr(name.size() + 1);
    *missing = value->empty();
    return true;
  }
  if (arg != name) return false;
  *missing = *i + 1 >= args.size();
  if (*missing) {
    value->clear();
  } else {
    *value = args[++*i];
  }
  return true;
}

bool HasOption(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == name || IsWithValue(arg, name)) return true;
  }
  return false;
}

}  // namespace platform::command_line
