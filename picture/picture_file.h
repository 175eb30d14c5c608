#pragma once
// Reading a PCX picture file through the DOS layer and a lent work buffer:
// its header, and the part of the picture that fits on a screen.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture/pcx/pcx_header.h"
#include "picture/zeroed_bytes.h"

namespace platform::picture {

enum class LoadError {
  kOk,
  kNotFound,  // no such file
  kOpen,      // there, but it cannot be opened
  kRead,
  kNotPcx,
  kUnsupported,
  kDamaged,    // the header's sizes contradict each other
  kTruncated,  // the picture data ends early
};

// What a LoadError means, for a message to the user.
const char* LoadErrorText(LoadError e);

LoadError FromPcxError(PcxError e);

// The header alone (needs no work buffer).
LoadError ReadPictureHeader(const std::string& path, PcxHeader& header, PcxLayout& layout);

struct LoadedPicture {
  PcxLayout layout;
  PictureColours colours;  // indexed pictures
  int width = 0;           // the part that was read: the top-left
  int height = 0;          // width x height pixels of the picture
  ZeroedBytes pixels;      // indices, or RGB for true colour
};

// Reads the top-left part of the picture, at most max_width x max_height
// pixels (the work buffer holds a 256-colour palette on its way); rows below
// that are never decoded.
LoadError LoadPicture(const std::string& path, std::span<uint8_t> work, int max_width,
                      int max_height, LoadedPicture& out);

}  // namespace platform::picture
