#pragma once
// A catalogue file replaced whole in one step, through the platform's
// replacement file: a new file beside it, created exclusively, written and
// synced, renamed over it, and the folder synced. Whatever stops the program
// on the way leaves the old file or the new one, never a mix.

#include <cstdint>
#include <span>
#include <string>

namespace config {

// The file at path (letter case resolved as the file layer opens it, a link
// followed to the file it names) takes the bytes and keeps its permissions.
// False with *error (one line) when it cannot; the old file is then as it was.
bool ReplaceFileWhole(const std::string& path, std::span<const uint8_t> bytes, std::string* error);

}  // namespace config
