#include "tui/screensave.h"

#include <algorithm>

#include "platform/machine.h"
#include "tui/toolkit.h"

namespace tui {

ScreenSaveState screenSave;

namespace {

// Search attributes 4Ch (system, volume label, bit 6): plain files always match,
// directories never do.
constexpr uint8_t kFindAttributes = 0x4C;

using RowSave = std::array<uint8_t, platform::kBytesPerRow>;

// Byte range of rows first..last, clamped to the screen; empty when first > last.
struct Band {
  size_t begin = 0, end = 0;
};

Band RowBand(int first, int last) {
  first = std::max(first, 1);
  last = std::min(last, platform::kRows);
  if (first > last) return {};
  return {static_cast<size_t>(first - 1) * platform::kBytesPerRow,
          static_cast<size_t>(last) * platform::kBytesPerRow};
}

void SaveRow(int row, RowSave& area) {
  const auto& buffer = platform::video().buffer;
  const auto* start = buffer.data() + (row - 1) * platform::kBytesPerRow;
  std::copy(start, start + platform::kBytesPerRow, area.begin());
}

void RestoreRow(int row, const RowSave& area) {
  auto& buffer = platform::video().buffer;
  std::copy(area.begin(), area.end(), buffer.data() + (row - 1) * platform::kBytesPerRow);
}

}  // namespace

void SaveScreen(int first, int last) {
  screenSave.ScreenSaveCursor = CursorIsShown() ? 'y' : 'n';
  const Band band = RowBand(first, last);
  const auto& buffer = platform::video().buffer;
  std::copy(buffer.begin() + band.begin, buffer.begin() + band.end,
            screenSave.ScreenSave.begin() + band.begin);
}

void RestoreScreen(int first, int last) {
  const Band band = RowBand(first, last);
  std::copy(screenSave.ScreenSave.begin() + band.begin, screenSave.ScreenSave.begin() + band.end,
            platform::video().buffer.begin() + band.begin);
  if (screenSave.ScreenSaveCursor == 'n') {
    CursorHide();
  } else {
    CursorShow();
  }
}

void SaveRow22() {
  SaveRow(22, screenSave.Row22Save);
}
void RestoreRow22() {
  RestoreRow(22, screenSave.Row22Save);
}
void SaveRow23() {
  SaveRow(23, screenSave.Row23Save);
}
void RestoreRow23() {
  RestoreRow(23, screenSave.Row23Save);
}
void SaveRow24() {
  SaveRow(24, screenSave.Row24Save);
}
void RestoreRow24() {
  RestoreRow(24, screenSave.Row24Save);
}

bool FileExists(const std::string& name) {
  return platform::dos().FindFirst(name, kFindAttributes) == 0;
}

void DeleteIfExists(const std::string& name) {
  // A failing delete is not reported: the callers only tidy up.
  if (FileExists(name)) platform::dos().Delete(name);
}

}  // namespace tui
