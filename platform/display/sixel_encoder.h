#pragma once
// The emulated screen as a sixel image: a DEC terminal's bitmap graphics, six
// pixel rows to a character, one colour register per screen colour.

#include <optional>
#include <string>

namespace platform::display {

struct Frame;

// The frame stretched (nearest pixel) to width x height pixels and encoded as
// one sixel device control string, or nothing when the frame holds more
// colours than a terminal's 256 registers.
std::optional<std::string> EncodeSixels(const Frame& frame, int width, int height);

}  // namespace platform::display
