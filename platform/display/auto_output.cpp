// Picks where the graphics screen is shown when a program first switches to
// graphics, so that programs which never do touch no display.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/command_line.h"
#include "platform/display/graphics_output.h"
#include "platform/display/sdl_window.h"
#include "platform/display/terminal_picture.h"

namespace platform::display {

namespace {

constexpr const char* kSetting = "FB_PICTURE_OUTPUT";
constexpr std::string_view kAccepted[] = {"window", "terminal", "sixels",
                                          "kitty",  "symbols",  "none"};

// The output asked for; empty is automatic. A value we do not know is said on
// standard error and taken as automatic.
std::string WantedOutput() {
  const char* value = std::getenv(kSetting);
  if (value == nullptr || *value == '\0') return {};
  for (std::string_view accepted : kAccepted) {
    if (accepted == value) return value;
  }
  std::string names;
  for (std::string_view accepted : kAccepted) {
    names += names.empty() ? "" : accepted == kAccepted[std::size(kAccepted) - 1] ? " or " : ", ";
    names += accepted;
  }
  command_line::PrintNamedLine(stderr, std::string(kSetting) + "=" + value +
                                           " is not known; the accepted values are " + names +
                                           " (going on as automatic)");
  return {};
}

std::unique_ptr<GraphicsOutput> Choose(const std::string& wanted) {
  if (wanted == "sixels") return MakeTerminalOutput(TerminalPictureMode::kSixels);
  if (wanted == "kitty") return MakeTerminalOutput(TerminalPictureMode::kKitty);
  if (wanted == "symbols") return MakeTerminalOutput(TerminalPictureMode::kSymbols);
  if (wanted == "terminal") return MakeTerminalOutput(TerminalPictureMode::kDetect);
  if (auto window = MakeWindowOutput()) return window;
  // A window asked for that cannot open: the terminal still shows the picture.
  return MakeTerminalOutput(TerminalPictureMode::kDetect);
}

class AutoOutput final : public GraphicsOutput {
 public:
  explicit AutoOutput(std::string wanted) : wanted_(std::move(wanted)) {}

  void Open(const GraphicsScreen& screen) override {
    if (!chosen_) {
      chosen_ = true;
      output_ = Choose(wanted_);
    }
    if (output_) output_->Open(screen);
  }
  void Show(const Frame& frame) override {
    if (output_) output_->Show(frame);
  }
  void Close() override {
    if (output_) output_->Close();
  }

 private:
  std::string wanted_;
  bool chosen_ = false;
  std::unique_ptr<GraphicsOutput> output_;
};

}  // namespace

std::unique_ptr<GraphicsOutput> MakeAutoOutput() {
  std::string wanted = WantedOutput();
  if (wanted == "window" && !DisplayServerNamed()) {
    command_line::PrintNamedLine(stderr, std::string(kSetting) +
                                             "=window: no window can be opened without a display "
                                             "server (DISPLAY and WAYLAND_DISPLAY are unset); the "
                                             "picture is shown in the terminal");
  }
  // Nothing to show on: the kit then prepares no frames at all.
  if (wanted == "none") return nullptr;
  return std::make_unique<AutoOutput>(std::move(wanted));
}

}  // namespace platform::display
