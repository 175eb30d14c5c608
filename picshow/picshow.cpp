#include "picshow/picshow.h"

#include <array>
#include <string>

#include "picture/kit.h"
#include "platform/machine.h"
#include "tui/keyreader.h"
#include "tui/screensave.h"
#include "tui/startup.h"
#include "tui/toolkit.h"

namespace picshow {

PicshowState picshowState;

namespace {

namespace kit = picture;

// Whether the name given for the picture is a folder's.
bool FolderAt(const std::string& path) {
  platform::FileHandle handle = platform::kNoHandle;
  if (platform::dos().Open(path, platform::OpenMode::kRead, &handle) == platform::dos_error::kOk) {
    platform::dos().Close(handle);
    return false;
  }
  return platform::dos().LastFailure().folder;
}

constexpr size_t kWorkBufferBytes = 10000;
constexpr size_t kPaletteBufferBytes = 800;
static_assert(kPaletteBufferBytes >= kit::kPaletteBufferBytes);

// The letter's character code less 66 names the display type: A is -1 (let
// the kit choose), B is 0, ..., W is 21.
constexpr int kLetterOffset = 66;

}  // namespace

int16_t DisplayNumberOf(const std::string& modeArgument) {
  platform::CountedString<5> argument;
  argument.Assign(modeArgument);
  // An empty argument has a NUL where its first character would be.
  const auto first = static_cast<uint8_t>(argument.chars[0]);
  return int16_t(first - kLetterOffset);
}

bool ShowPicture(const std::string& path, int16_t displayNumber) {
  // Both buffers live only while the picture is being shown.
  std::array<uint8_t, kWorkBufferBytes> work{};
  std::array<uint8_t, kPaletteBufferBytes> palette{};
  int16_t rc = -1;
  if (tui::FileExists(path) && displayNumber == -1) displayNumber = kit::ChooseDisplayType(path);
  if (displayNumber > -1) rc = kit::SetWorkBuffer(work);
  if (rc >= 0) {
    rc = kit::SelectDisplayType(displayNumber);
    if (rc >= 0) rc = kit::SetGraphicsMode(1);
    if (rc >= 0) rc = kit::ReadPicturePalette(displayNumber, path, palette);
    if (rc >= 0) rc = kit::ApplyPalette(palette);
  }
  if (rc >= 0) rc = kit::ShowPictureFile(path, 0, 0, 0);
  // The kit must not keep a buffer that is about to go.
  kit::SetWorkBuffer({});
  return rc >= 0;
}

void RestoreTextScreen() {
  kit::SetGraphicsMode(0);
  auto& console = platform::console();
  console.SetMode(uint8_t(picshowState.SavedMode));
  console.SetAttr(0x07);
  console.ClrScr();
}

std::string WhyNotShown(const std::string& picture, const std::string& letter) {
  const int16_t number = DisplayNumberOf(letter);
  if (number < -1 || number >= kit::kDisplayTypeCount) {
    return "the letter '" + letter + "' names no display type (A to W)";
  }
  const kit::KitFailure failure = kit::pictureKit.LastFailure;
  if (failure.result == kit::result::kNoPalette) {
    return "display type " + std::string(kit::FindDisplayType(number)->name) +
           " has two fixed colours and no palette: the viewer shows no picture on it";
  }
  // The kit is asked nothing when the letter lets the picture choose and the
  // file is not there.
  if (failure.result == kit::result::kOk) {
    return picture + ": " + (FolderAt(picture) ? "is a directory" : "not found");
  }
  return picture + ": " + kit::FailureText(failure);
}

int RunPicshow(const std::vector<std::string>& args, ReasonGoes reason) {
  kit::InitPictureKit();
  tui::InitToolkit();
  picshowState = PicshowState{};
  if (args.size() != 2) {
    platform::console().WriteLn(kUsageLine);
    platform::session().KeepScreenOnExit();
    return 0;
  }
  picshowState.SavedMode = platform::video().mode;
  picshowState.PicturePath = args[0];
  picshowState.ModeArgument.Assign(args[1]);
  picshowState.DisplayNumber = DisplayNumberOf(args[1]);

  picshowState.Shown = ShowPicture(picshowState.PicturePath, picshowState.DisplayNumber);
  if (!picshowState.Shown) {
    RestoreTextScreen();
    platform::console().WriteLn("Error displaying picture");
    const std::string why = WhyNotShown(args[0], args[1]);
    if (reason.on_screen) platform::console().WriteLn(why);
    if (reason.after_end) platform::session().ReportOnExit(why);
  }
  // Without a terminal keys come only from the picture's window: with none
  // (closed after a failure, or never asked for) no key could end the wait.
  if (platform::keyboard().HasSources()) {
    tui::FlushKeys();
    tui::KeyCode code = tui::KeyNone;
    tui::ReadKeyCode(code);
  }
  RestoreTextScreen();
  return 0;
}

}  // namespace picshow
