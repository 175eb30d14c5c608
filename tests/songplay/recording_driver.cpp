/*
 * Implements the in-process driver transport used by the tests. Construction writes the version
 * and the platform signature into the identity bytes and installs the object as the transport;
 * destruction uninstalls it. Each Call flattens its arguments into wire words and notes where a
 * block argument lies. It then counts the call, logs it if asked, and takes its answer from
 * `answer` when that is set, or else from the refusal script and the function-4 busy count. Log
 * turns the kept calls back into text.
 */
#include "tests/songplay/recording_driver.h"

#include <algorithm>
#include <cstring>

namespace songplay::testing {

namespace snd = platform::sound;

RecordingDriver::RecordingDriver(uint16_t version) {
  // Low byte first: the default version 0x0102 gives identity {0x02, 0x01}, which the program
  // prints as version 1.2.
  identity[0] = static_cast<uint8_t>(version & 0xFF);
  identity[1] = static_cast<uint8_t>(version >> 8);
  std::memcpy(identity.data() + 2, snd::kSignature, snd::kSignatureLength);
  snd::InstallDriverTransport(this);
}

RecordingDriver::~RecordingDriver() {
  snd::InstallDriverTransport(nullptr);
}

snd::IdentityReply RecordingDriver::FetchIdentity(uint8_t (&bytes)[snd::kIdentityBytes]) {
  // busy is checked before absent, so with both set the caller is told the driver is busy.
  if (busy) return snd::IdentityReply::kBusy;
  if (absent) return snd::IdentityReply::kNoAnswer;
  std::memcpy(bytes, identity.data(), identity.size());
  return snd::IdentityReply::kAnswered;
}

std::optional<int16_t> RecordingDriver::Call(uint16_t function,
                                             std::span<const snd::DriverArg> args) {
  RecordedCall call{function, {}, nullptr, 0, 0};
  uint16_t words[snd::kMaxWords];
  const int count = snd::FlattenDriverArgs(args, words);
  for (int i = 0; i < count; ++i) call.words.push_back(static_cast<int16_t>(words[i]));
  size_t at = 0;
  // at counts words as on the wire: a plain argument takes one word and a block takes its count,
  // so block_at is the index of the block's first word in call.words. With several blocks, the
  // last one is recorded.
  for (const snd::DriverArg& arg : args) {
    if (!arg.IsBlock()) {
      ++at;
      continue;
    }
    call.block = arg.Block().data;
    call.block_words = arg.Block().count;
    call.block_at = at;
    at += arg.Block().count;
  }
  ++count_;
  if (keep_log) calls_.push_back(call);
  if (answer) return answer(call);
  // seen_ counts each function's calls from 1, refused ones included, but only when no answer
  // function is set. RefuseCall(14, 2) makes the second call of 14 answer 0.
  const int occurrence = ++seen_[function];
  const std::vector<int>& refused = refusals_[function];
  if (std::find(refused.begin(), refused.end(), occurrence) != refused.end()) return 0;
  // Function 4 answers 1 while busy_polls lasts, counting it down, then answers 0. Every other
  // call that is not refused answers 1.
  if (function == 4) {
    if (busy_polls == 0) return 0;
    --busy_polls;
  }
  return 1;
}

std::vector<std::string> RecordingDriver::Log(size_t from) const {
  std::vector<std::string> lines;
  for (size_t i = from; i < calls_.size(); ++i) {
    const RecordedCall& c = calls_[i];
    std::string line = std::to_string(c.function) + "(";
    size_t w = 0;
    bool first = true;
    while (w < c.words.size()) {
      if (!first) line += ",";
      first = false;
      // A block shows only its first word, and the rest of it is skipped: function 16 with words
      // {7, 5, 6, 9} and a three-word block at 1 prints as 16(7,[5]).
      if (c.block != nullptr && c.block_words > 0 && w == c.block_at) {
        line += "[" + std::to_string(c.words[w]) + "]";
        w += c.block_words;
      } else {
        line += std::to_string(c.words[w]);
        ++w;
      }
    }
    lines.push_back(line + ")");
  }
  return lines;
}

}  // namespace songplay::testing
