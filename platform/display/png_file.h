#pragma once
// Screens as PNG files: the capture that tests compare, and reading one back.

#include <string>

#include "platform/display/graphics_output.h"

namespace platform::display {

// Writes an RGB frame beside path and renames it, so a reader never finds
// half a file; false when the file cannot be written, with the reason in
// *why when given (the PNG library is loaded on first use and may
// be missing).
bool WritePng(const std::string& path, const Frame& frame, std::string* why = nullptr);
// Reads any PNG as 8-bit RGB (alpha and 16-bit levels dropped); false when
// the file is missing or not a PNG, or the PNG library cannot be loaded.
bool ReadPng(const std::string& path, Frame& frame);

}  // namespace platform::display
