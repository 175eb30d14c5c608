#pragma once
// What every program answers the same way on its command line: its name as it
// was started, --help and --version, and the lines of a usage error.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::command_line {

// Exit status of a command line the program does not understand.
inline constexpr int kUsageError = 2;

// The name the program was started by (the last part of argv[0]), so that an
// installed fb-setup and a catalogue folder's setup each speak of themselves.
std::string InvokedName(const char* argv0, std::string_view fallback);

// What another of the programs is called beside this one, which was started
// as `invoked` and is `own` by its own name: "fb-sounddrv" beside an installed
// fb-songplay, "sounddrv" beside songplay in a catalogue folder.
std::string SiblingName(std::string_view invoked, std::string_view own, std::string_view sibling);

// How the program was started: its name as above and its arguments.
struct Invocation {
  std::string name;
  std::vector<std::string> args;
};
Invocation ReadInvocation(int argc, char** argv, std::string_view fallback);

enum class Request { kRun, kHelp, kVersion };

// --help (or -h) or --version among the arguments before a "--", the first
// one named winning; kRun when neither is there.
Request StandardRequest(const std::vector<std::string>& args);

// "NAME VERSION" on standard output.
void PrintVersion(std::string_view name);

// Answers --help with helpText(name) and --version, on standard output: the
// exit status when one of them was asked for, nothing when the program runs.
std::optional<int> AnswerHelpOrVersion(const Invocation& invocation,
                                       std::string (*helpText)(const std::string& name));

// "NAME: message" on one line of `to`: how every program speaks of a problem
// or a note of its own. Without a name, the program's as it was started.
void PrintNamedLine(std::FILE* to, std::string_view name, std::string_view message);
void PrintNamedLine(std::FILE* to, std::string_view message);

// "NAME: message" and "Try 'NAME --help'." on `to`; returns kUsageError for
// the caller to exit with.
int UsageError(std::string_view name, std::string_view message, std::FILE* to = stderr);

// Whether an argument is meant as a long option ("--x"), as opposed to a
// file name, a DOS switch or the "--" that ends the options.
bool IsLongOption(std::string_view arg);

// The option NAME at args[*i], as "NAME VALUE" or "NAME=VALUE": false when
// args[*i] is something else. Otherwise *i ends on the last argument taken,
// *value is the value and *missing says there was none (NAME last, or an
// empty "NAME=").
bool TakeOptionValue(const std::vector<std::string>& args, size_t* i, std::string_view name,
                     std::string* value, bool* missing);

// Whether NAME is given (as "NAME" or "NAME=VALUE") before any "--".
bool HasOption(const std::vector<std::string>& args, std::string_view name);

}  // namespace platform::command_line
