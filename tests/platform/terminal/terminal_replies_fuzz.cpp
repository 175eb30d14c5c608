// Fuzz target for the parser of the terminal's answers: any bytes, fed whole
// and in pieces, give the same answers and the same bytes left for the keys,
// which never hold more than the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_replies.h"

namespace {

using platform::terminal::ReplyParser;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  ReplyParser whole, pieces;
  std::string whole_other, pieces_other;
  whole.Feed(bytes, &whole_other);
  for (size_t i = 0; i < bytes.size(); i += piece) {
    pieces.Feed(bytes.substr(i, piece), &pieces_other);
  }
  whole.Finish(&whole_other);
  pieces.Finish(&pieces_other);
  Check(whole_other == pieces_other);
  Check(whole_other.size() <= bytes.size());
  const auto& a = whole.Abilities();
  const auto& b = pieces.Abilities();
  Check(a.answered == b.answered && a.sixels == b.sixels && a.kitty == b.kitty &&
        a.truecolour == b.truecolour);
  return 0;
}
