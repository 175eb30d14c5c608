#pragma once
// Reads the readable description of an instrument bank: one block per
// instrument, its name and the 28 timbre values as named fields.
//
//   instrument PIANO
//     modulator ksl=1 multiple=1 feedback=3 attack=15 sustain_level=5 ...
//     carrier   ksl=0 multiple=1 attack=15 sustain_level=4 ...
//     waveforms modulator=0 carrier=0
//
// Each operator line needs all of ksl, multiple, feedback, attack,
// sustain_level, sustain, decay, release, level, am, vib, ksr and fm; the
// carrier may leave out feedback and fm, which the chip takes from the
// modulator. '#' starts a comment.

#include <optional>
#include <string>
#include <string_view>

#include "tools/bnk_writer.h"

namespace tools {

// The bank described by text, its instruments in the order written; nothing
// when a line is wrong, with "line N: what is wrong" in error.
std::optional<BankDescription> ParseBankText(std::string_view text, std::string* error);

}  // namespace tools
