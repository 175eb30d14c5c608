/*
 * Builds a voice's notes by cycling through a pattern until there are count notes.
 */
#include "tools/rol_writer.h"

namespace tools {

std::vector<RolNote> RepeatNotes(const std::vector<RolNote>& pattern, int count) {
  std::vector<RolNote> notes;
  for (int i = 0; i < count; ++i) notes.push_back(pattern[i % pattern.size()]);
  return notes;
}

}  // namespace tools
