// The key decoder reads whatever a terminal (or a paste) sends. Besides not
// crashing, it must decode the same bytes the same way however the reads
// split them.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

using platform::terminal::InputEvent;
using platform::terminal::KeyDecoder;
using platform::terminal::TermFlavour;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto flavour = static_cast<TermFlavour>(data[0] % 3);
  const size_t stride = 1 + (data[0] >> 2) % 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole(flavour);
  std::vector<InputEvent> a;
  whole.Feed(bytes, a);
  whole.Expire(a);

  KeyDecoder split(flavour);
  std::vector<InputEvent> b;
  for (size_t i = 0; i < bytes.size(); i += stride) split.Feed(bytes.substr(i, stride), b);
  split.Expire(b);

  if (a.size() != b.size()) std::abort();
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].type != b[i].type || a[i].key.ch != b[i].key.ch || a[i].key.scan != b[i].key.scan ||
        a[i].mouse.col != b[i].mouse.col || a[i].mouse.row != b[i].mouse.row ||
        a[i].mouse.button != b[i].mouse.button || a[i].mouse.kind != b[i].mouse.kind) {
      std::abort();
    }
    if (a[i].mouse.col < 1 || a[i].mouse.row < 1) std::abort();
  }
  if (whole.Pending() || split.Pending()) std::abort();
  return 0;
}
