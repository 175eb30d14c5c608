#pragma once
// Reading a PCX picture file through the DOS layer and a lent work buffer:
// its header, and the part of the picture that fits on a screen.

#include <cstdint>
#include <span>
#include <string>

#include "picture/pcx/pcx_header.h"
#include "picture/picture_reader.h"
#include "picture/shown_picture.h"
#include "picture/zeroed_bytes.h"

namespace picture {

// The header alone (needs no work buffer).
LoadError ReadPictureHeader(const std::string& path, PcxHeader& header, PcxLayout& layout);

// Reads the top-left part of the picture, at most max_width x max_height
// pixels (the work buffer holds a 256-colour palette on its way); rows below
// that are never decoded.
LoadError LoadPicture(const std::string& path, std::span<uint8_t> work, int max_width,
                      int max_height, LoadedPicture& out);

// The file as ShowOnChosenType shows it.
LoadError ShowFileOnChosenType(const std::string& path, PictureAsShown& out);

}  // namespace picture
