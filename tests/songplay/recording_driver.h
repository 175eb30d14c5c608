#pragma once
// A stand-in for the resident driver, in process: it records every call with
// its arguments and answers as scripted (refusing chosen calls, staying busy
// for a number of polls).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/driver.h"

namespace songplay::testing {

struct RecordedCall {
  uint16_t function;
  std::vector<int16_t> words;      // as on the wire, blocks expanded
  const int16_t* block = nullptr;  // the address of a block argument
  uint16_t block_words = 0;
  size_t block_at = 0;  // where the block's words begin in `words`
};

class RecordingDriver : public platform::sound::DriverTransport {
 public:
  // Installs itself as the transport; the destructor puts the socket back.
  explicit RecordingDriver(uint16_t version = 0x0102);
  ~RecordingDriver() override;

  platform::sound::IdentityReply FetchIdentity(
      uint8_t (&bytes)[platform::sound::kIdentityBytes]) override;
  std::optional<int16_t> Call(uint16_t function,
                              std::span<const platform::sound::DriverArg> args) override;

  // The identity bytes handed out; `absent` makes the driver not answer,
  // `busy` turns the caller away.
  std::array<uint8_t, platform::sound::kIdentityBytes> identity{};
  bool absent = false;
  bool busy = false;

  // Refuses (AX 0) the n-th call (1-based) of `function`.
  void RefuseCall(uint16_t function, int occurrence) { refusals_[function].push_back(occurrence); }
  // Function 4 answers non-zero this many times before it answers 0.
  int busy_polls = 0;
  // When set, decides every answer instead of the script (nullopt: link lost).
  std::function<std::optional<int16_t>(const RecordedCall&)> answer;
  // Keeps no log, for long runs.
  bool keep_log = true;

  const std::vector<RecordedCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  size_t CallCount() const { return count_; }
  // The calls as text, "fn(w1,w2,...)"; a block shows as "[first value]".
  std::vector<std::string> Log(size_t from = 0) const;

 private:
  std::vector<RecordedCall> calls_;
  std::map<uint16_t, std::vector<int>> refusals_;
  std::map<uint16_t, int> seen_;
  size_t count_ = 0;
};

}  // namespace songplay::testing
