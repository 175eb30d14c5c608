#include "platform/terminal/terminal_replies.h"

namespace platform::terminal {

namespace {

constexpr char kEsc = '\x1b';
// An answer longer than this is no answer of ours: its bytes are passed on.
constexpr size_t kLongestAnswer = 512;

bool IsDigitOrSemicolon(char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// Where the string terminator (ESC \) of a sequence starting at 0 ends, or npos.
size_t TerminatorEnd(std::string_view s) {
  const size_t at = s.find("\x1b\\", 2);
  return at == std::string_view::npos ? at : at + 2;
}

}  // namespace

std::string_view AbilityQueriesFor(const char* tmux, const char* sty, const char* term) {
  const std::string_view t = term ? term : "";
  const bool multiplexer =
      (tmux && *tmux) || (sty && *sty) || t.starts_with("screen") || t.starts_with("tmux");
  return multiplexer ? kMultiplexerQueries : kAbilityQueries;
}

void ReplyParser::Feed(std::string_view bytes, std::string* other) {
  pending_.append(bytes);
  size_t start = 0;
  while (start < pending_.size()) {
    const size_t esc = pending_.find(kEsc, start);
    if (esc == std::string::npos) {
      other->append(pending_, start);
      start = pending_.size();
      break;
    }
    other->append(pending_, start, esc - start);
    start = esc;
    // Take works on the front of pending_: drop what is done first.
    pending_.erase(0, start);
    start = 0;
    size_t length = 0;
    const Match m = Take(&length);
    if (m == Match::kIncomplete) return;
    if (m == Match::kOther) other->append(pending_, 0, length);
    start = length;
  }
  pending_.erase(0, start);
}

void ReplyParser::Finish(std::string* other) {
  other->append(pending_);
  pending_.clear();
}

ReplyParser::Match ReplyParser::Take(size_t* length) {
  // Only the first kLongestAnswer bytes decide, and they decide only once
  // they are all here (or the answer ends within them): so the result never
  // depends on how the bytes were split across reads.
  const std::string_view s = std::string_view(pending_).substr(0, kLongestAnswer);
  const bool all_here = pending_.size() >= kLongestAnswer;
  if (s.size() < 2) return Match::kIncomplete;
  // Device attributes: ESC [ ? digits and semicolons c.
  if (s[1] == '[') {
    if (s.size() < 3) return Match::kIncomplete;
    if (s[2] != '?') {
      *length = 1;  // a key's sequence: the key decoder reads it
      return Match::kOther;
    }
    size_t i = 3;
    while (i < s.size() && IsDigitOrSemicolon(s[i])) ++i;
    if (i == s.size()) {
      if (!all_here) return Match::kIncomplete;
      *length = 1;
      return Match::kOther;
    }
    if (s[i] != 'c') {
      *length = 1;
      return Match::kOther;
    }
    *length = i + 1;
    Answer(s.substr(0, *length));
    return Match::kAnswer;
  }
  // The graphics answer (ESC _ G ... ESC \) and the capability answer
  // (ESC P 1 + r ... ESC \ or ESC P 0 + r ESC \).
  if (s[1] == '_' || s[1] == 'P') {
    const size_t end = TerminatorEnd(s);
    if (end == std::string_view::npos) {
      if (!all_here) return Match::kIncomplete;
      *length = 1;
      return Match::kOther;
    }
    const bool ours = s[1] == '_'
                          ? s.substr(2).starts_with("G")
                          : s.substr(2).starts_with("1+r") || s.substr(2).starts_with("0+r");
    if (!ours) {
      *length = 1;
      return Match::kOther;
    }
    *length = end;
    Answer(s.substr(0, end));
    return Match::kAnswer;
  }
  *length = 1;
  return Match::kOther;
}

void ReplyParser::Answer(std::string_view sequence) {
  if (sequence[1] == '[') {
    abilities_.answered = true;
    // The attributes between "ESC [ ?" and "c", one of which may be 4.
    std::string_view list = sequence.substr(3, sequence.size() - 4);
    while (!list.empty()) {
      const size_t semicolon = list.find(';');
      const std::string_view item = list.substr(0, semicolon);
      if (item == "4") abilities_.sixels = true;
      if (semicolon == std::string_view::npos) break;
      list.remove_prefix(semicolon + 1);
    }
  } else if (sequence[1] == '_') {
    // "ESC _ G i=31;OK ESC \" when the terminal can show the image.
    const std::string_view body = sequence.substr(3, sequence.size() - 5);
    const size_t semicolon = body.find(';');
    if (semicolon != std::string_view::npos && body.substr(semicolon + 1) == "OK") {
      abilities_.kitty = true;
    }
  } else {
    // "ESC P 1 + r 524742 [= value] ESC \": the terminal has the capability.
    abilities_.truecolour = sequence[2] == '1' && sequence.substr(5).starts_with("524742");
  }
}

}  // namespace platform::terminal
