/*
 * Streams 16-bit mono PCM into a replacement file. WavOpen writes a header with a zero data size.
 * WavWrite appends samples little-endian until the 32-bit RIFF size limit. WavClose rewrites the
 * header with the final size and then commits the file under its name. A failed write sets failed,
 * and WavClose then keeps or discards the ".part" file as asked.
 */
#include "sounddrv/synth/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/little_endian.h"

namespace sounddrv {

namespace {

constexpr uint64_t kHeaderBytes = 44;
// RIFF sizes are 32-bit: the data may not take the file past 4 GiB.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void Put16(uint8_t* p, uint32_t v) {
  platform::WriteLe16(p, static_cast<uint16_t>(v));
}

void Put32(uint8_t* p, uint32_t v) {
  platform::WriteLe32(p, v);
}

// The RIFF size at offset 4 counts everything after its own 8 bytes, hence 36 plus the data; byte
// rate is rate*2 and block align 2 because each frame is one 16-bit sample.
void Header(uint8_t* h, int rate, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate) * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool WavOpen(WavWriter& w, const std::string& path, int rate, std::string* error) {
  w = WavWriter{};
  w.path = path;
  w.rate = rate;
  // The finished file replaces whatever has its name: only a file may.
  if (!w.out.Begin(path, ".part", error)) return false;
  w.file = w.out.Stream();
  uint8_t header[kHeaderBytes];
  Header(header, rate, 0);
  if (w.file == nullptr || std::fwrite(header, 1, kHeaderBytes, w.file) != kHeaderBytes) {
    *error = Describe("cannot write", w.out.TemporaryPath());
    WavAbandon(w);
    return false;
  }
  return true;
}

void WavWrite(WavWriter& w, const int16_t* samples, int64_t count) {
  if (w.file == nullptr || count <= 0) return;
  // Counts the samples still allowed: with none written it is (0xFFFFFFFF-44)/2 = 2147483625, and
  // once the limit is reached it is 0, so every later call writes nothing.
  const uint64_t room = (kMaxDataBytes - w.samples * 2) / 2;
  uint64_t take = static_cast<uint64_t>(count);
  if (take > room) {
    take = room;
    w.full = true;
  }
  uint8_t bytes[4096];
  for (uint64_t done = 0; done < take;) {
    // Each pass converts at most 2048 samples, half the buffer's bytes.
    const uint64_t n = std::min<uint64_t>(take - done, sizeof bytes / 2);
    for (uint64_t i = 0; i < n; ++i) {
      platform::WriteLe16(bytes + 2 * i, samples[done + i]);
    }
    // A short write leaves samples unchanged and makes WavClose refuse to finish the header.
    if (std::fwrite(bytes, 1, n * 2, w.file) != n * 2) {
      w.failed = true;
      return;
    }
    done += n;
  }
  w.samples += take;
}

bool WavClose(WavWriter& w, UnfinishedWav unfinished, std::string* error) {
  if (w.file == nullptr) return false;
  uint8_t header[kHeaderBytes];
  // samples*2 stays within kMaxDataBytes, so the size fits 32 bits.
  Header(header, w.rate, static_cast<uint32_t>(w.samples * 2));
  const bool ok = !w.failed && std::fseek(w.file, 0, SEEK_SET) == 0 &&
                  std::fwrite(header, 1, kHeaderBytes, w.file) == kHeaderBytes;
  // After this, WavWrite and a second WavClose do nothing.
  w.file = nullptr;
  if (ok && w.out.Commit(error)) return true;
  if (w.out.InPlace()) return false;  // the error says where the file stands
  if (!ok) *error = Describe("cannot finish", w.out.TemporaryPath());
  if (unfinished == UnfinishedWav::kKeep) {
    *error += "; what was rendered is kept in " + w.out.TemporaryPath();
    w.out.Keep();
  } else {
    *error += "; " + w.path + " was not written";
    w.out.Discard();
  }
  return false;
}

void WavAbandon(WavWriter& w) {
  w.file = nullptr;
  w.out.Discard();
}

}  // namespace sounddrv
