#include "picture/pcx/pcx_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace picture {

bool RleDecoder::Refill() {
  const auto chunk = source_.NextChunk();
  if (chunk.empty()) return false;
  pos_ = chunk.data();
  end_ = chunk.data() + chunk.size();
  return true;
}

namespace {

// Sixteen copies of v: two plain stores, where a call to memset would cost
// more than the short runs that make up most pictures.
inline void Splat16(uint8_t* out, uint8_t v) {
  const uint64_t w = uint64_t{v} * 0x0101010101010101u;
  std::memcpy(out, &w, 8);
  std::memcpy(out + 8, &w, 8);
}

inline void Copy16(uint8_t* out, const uint8_t* in) {
#ifdef __SSE2__
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
#else
  std::memcpy(out, in, 16);
#endif
}

// One bit for each of 64 bytes (bit i for in[i]): set where the byte is C0h
// or more, that is both top bits set.
inline uint64_t HighBytes(const uint8_t* in) {
#ifdef __SSE2__
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
    // Shifting 16-bit lanes by one moves each byte's bit 6 to its bit 7.
    const auto mask = uint16_t(_mm_movemask_epi8(_mm_and_si128(x, _mm_slli_epi16(x, 1))));
    bits |= uint64_t{mask} << (16 * i);
  }
  return bits;
#else
  uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (int i = 0; i < 8; ++i) {
      uint64_t x;
      std::memcpy(&x, in + 8 * i, 8);
      const uint64_t flags = (x & (x << 1) & 0x8080808080808080u) >> 7;
      // Gathers the eight flags (bit 8k) into the top byte (bit 56 + k).
      bits |= ((flags * 0x0102040810204080u) >> 56) << (8 * i);
    }
  } else {
    for (int i = 0; i < 64; ++i) bits |= uint64_t{in[i] >= 0xC0} << i;
  }
  return bits;
#endif
}

// Of the bytes C0h or more in a block that starts on a token, those that are
// count bytes: in each unbroken stretch of them, the first, third, fifth...
// (the others are the values of the counts before them).
inline uint64_t CountBytes(uint64_t high) {
  constexpr uint64_t kEven = 0x5555555555555555u;
  const uint64_t starts = high & ~(high << 1);
  // Adding a stretch's first bit clears the whole stretch: what the sum
  // clears are the stretches that start on an even byte.
  const uint64_t from_even = high & ~(high + (starts & kEven));
  return high & ~(from_even ^ kEven);
}

// What one token of a block may write (and its literals read) whatever its
// length: fixed-size copies cost less than branches on the length.
constexpr size_t kBlockWrite = 32;
// The room a block needs in its chunk: a literal copy may start at its last
// byte (and a count byte there has its value after the block).
constexpr ptrdiff_t kBlockReach = 63 + kBlockWrite;

// Decodes whole 64-byte blocks of tokens while the data holds one and the
// tokens end by limit (where a write of kBlockWrite bytes still fits before
// the scratch end). Stops on a token boundary, before the first token that
// would pass limit.
inline void DecodeBlocks(const uint8_t*& pos_ref, const uint8_t* const end, uint8_t*& out_ref,
                         uint8_t* const limit) {
  const uint8_t* pos = pos_ref;
  uint8_t* out = out_ref;
  while (end - pos >= kBlockReach) {
    uint64_t counts = CountBytes(HighBytes(pos));
    size_t at = 0;  // the next token, from pos
    bool stopped = false;
    while (counts) {
      const auto count_at = size_t(std::countr_zero(counts));
      // The literals before the count byte: one copy for most stretches, so
      // an empty stretch costs a copy that the run then overwrites.
      const size_t literals = count_at - at;
      const size_t run = pos[count_at] & 0x3F;
      if (literals + run > size_t(limit - out)) {
        stopped = true;
        break;
      }
      Copy16(out, pos + at);
      Copy16(out + 16, pos + at + 16);
      for (size_t i = 32; i < literals; i += 16) Copy16(out + i, pos + at + i);
      out += literals;
      const uint8_t v = pos[count_at + 1];
      Splat16(out, v);
      if (run > 16) std::memset(out + 16, v, run - 16);
      out += run;
      at = count_at + 2;
      counts &= counts - 1;
    }
    if (!stopped && at < 64) {
      const size_t literals = 64 - at;
      if (literals > size_t(limit - out)) {
        stopped = true;
      } else {
        for (size_t i = 0; i < literals; i += 16) Copy16(out + i, pos + at + i);
        out += literals;
        at = 64;
      }
    }
    pos += at;
    if (stopped) break;
  }
  pos_ref = pos;
  out_ref = out;
}

}  // namespace

bool RleDecoder::Decode(uint8_t* out, uint8_t* const stop, uint8_t* const scratch_end) {
  while (out < stop) {
    if (run_left_ > 0) {
      const size_t k = std::min<size_t>(run_left_, size_t(stop - out));
      std::memset(out, run_value_, k);
      out += k;
      run_left_ -= k;
      continue;
    }
    if (pos_ == end_ && !Refill()) return false;
    // The hot loops write whole 8-, 16- and 32-byte blocks whatever a token's
    // length (later tokens overwrite the excess), so that the only branches
    // that depend on the data are rare ones. Blocks of 64 bytes of data go
    // first; the narrower loops finish what lies near the end of a chunk or
    // of the request. The position is kept in a local: the stores would
    // otherwise make the compiler reload it from the object after each one.
    const uint8_t* pos = pos_;
    if (scratch_end - out >= ptrdiff_t(kBlockWrite) + 64) {
      DecodeBlocks(pos, end_, out, std::min(stop, scratch_end - kBlockWrite));
    }
    const uint8_t* const last = end_ - 1;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight bytes at a time: the literals before the first count byte are
      // copied in one store, then that count byte's run follows. Needs room
      // for the copy and, after up to eight literals, the run's sixteen bytes.
      while (out < stop && scratch_end - out > 24 && end_ - pos >= 9) {
        uint64_t x;
        std::memcpy(&x, pos, 8);
        const uint64_t counts = x & (x << 1) & 0x8080808080808080u;
        const size_t literals = counts ? size_t(std::countr_zero(counts)) >> 3 : 8;
        const size_t k = std::min(literals, size_t(stop - out));
        std::memcpy(out, pos, 8);
        out += k;
        pos += k;
        if (k == 8 || out == stop) continue;
        const size_t n = pos[0] & 0x3F;
        if (n > size_t(stop - out)) break;  // crosses the end: the careful path
        const uint8_t v = pos[1];
        Splat16(out, v);
        if (n > 16) std::memset(out + 16, v, n - 16);
        out += n;
        pos += 2;
      }
    }
    while (out < stop && scratch_end - out >= 16 && pos < last) {
      // One token at a time, chosen by masks, not branches: literals and
      // runs alternate at random.
      const uint32_t b = pos[0];
      const uint32_t run = b >= 0xC0;
      const uint32_t mask = 0u - run;
      const auto v = uint8_t((pos[1] & mask) | (b & ~mask));
      const size_t n = ((b & 0x3F) & mask) | (1 & ~mask);
      if (n > size_t(stop - out)) break;  // crosses the end: the careful path
      Splat16(out, v);
      if (n > 16) std::memset(out + 16, v, n - 16);
      out += n;
      pos += 1 + run;
    }
    pos_ = pos;
    if (out == stop) break;
    if (pos_ == end_) continue;
    if (end_ - pos_ >= 2) {
      const uint8_t b = *pos_++;
      if (b < 0xC0) {
        *out++ = b;
        continue;
      }
      const size_t n = b & 0x3F;
      const uint8_t v = *pos_++;
      const size_t k = std::min<size_t>(n, size_t(stop - out));
      std::memset(out, v, k);
      out += k;
      if (k < n) {
        run_value_ = v;
        run_left_ = n - k;
      }
      continue;
    }
    // One byte left in this chunk; a count byte takes its value from the next.
    const uint8_t b = *pos_++;
    if (b < 0xC0) {
      *out++ = b;
      continue;
    }
    if (!Refill()) return false;
    run_value_ = *pos_++;
    run_left_ = b & 0x3F;
  }
  return true;
}

namespace {

// About what the first-level cache holds, whatever the line length.
constexpr size_t kBatchBytes = 16 * 1024;

}  // namespace

PcxLineReader::PcxLineReader(const PcxLayout& layout, ChunkSource& source, size_t rows)
    : rle_(source), line_bytes_(layout.line_bytes), rows_left_(rows) {
  batch_lines_ = std::clamp<size_t>(kBatchBytes / std::max<size_t>(line_bytes_, 1), 1,
                                    std::max<size_t>(rows, 1));
  lines_.resize(line_bytes_ * batch_lines_ + RleDecoder::kScratchBytes);
}

bool PcxLineReader::Next() {
  if (++at_ < in_batch_) return true;
  if (rows_left_ == 0) return false;
  in_batch_ = std::min(rows_left_, batch_lines_);
  rows_left_ -= in_batch_;
  at_ = 0;
  return rle_.FillPadded(lines_.data(), line_bytes_ * in_batch_);
}

bool PcxLineReader::NextInto(uint8_t* out, size_t count) {
  if (count > rows_left_) return false;
  rows_left_ -= count;
  return rle_.Fill(out, line_bytes_ * count);
}

namespace {

// For each byte, its eight bits (most significant first) as eight bytes in
// memory order, so that one 64-bit store writes eight pixels.
constexpr std::array<uint64_t, 256> MakeBitSpread() {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    uint64_t v = 0;
    for (int j = 0; j < 8; ++j) {
      const uint64_t bit = (b >> (7 - j)) & 1;
      const int byte = std::endian::native == std::endian::little ? j : 7 - j;
      v |= bit << (8 * byte);
    }
    t[b] = v;
  }
  return t;
}
constexpr auto kBitSpread = MakeBitSpread();

void PlanarToIndices(const uint8_t* line, int bpl, int planes, int count, uint8_t* out) {
  const int full = count / 8;
  for (int k = 0; k < full; ++k) {
    uint64_t acc = 0;
    for (int p = 0; p < planes; ++p) acc |= kBitSpread[line[p * bpl + k]] << p;
    std::memcpy(out + k * 8, &acc, 8);
  }
  if (const int rest = count - full * 8; rest > 0) {
    uint64_t acc = 0;
    for (int p = 0; p < planes; ++p) acc |= kBitSpread[line[p * bpl + full]] << p;
    uint8_t tail[8];
    std::memcpy(tail, &acc, 8);
    std::memcpy(out + full * 8, tail, size_t(rest));
  }
}

void Packed2ToIndices(const uint8_t* line, int count, uint8_t* out) {
  for (int x = 0; x < count; ++x) out[x] = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
}

void Packed4ToIndices(const uint8_t* line, int count, uint8_t* out) {
  for (int x = 0; x < count; ++x) out[x] = (x & 1) ? (line[x >> 1] & 0x0F) : (line[x >> 1] >> 4);
}

}  // namespace

void LineToIndices(const PcxLayout& layout, const uint8_t* line, int count, uint8_t* out) {
  if (layout.bits == 1) {
    PlanarToIndices(line, layout.bytes_per_line, layout.planes, count, out);
  } else if (layout.bits == 2) {
    Packed2ToIndices(line, count, out);
  } else if (layout.bits == 4) {
    Packed4ToIndices(line, count, out);
  } else {
    std::memcpy(out, line, size_t(count));
  }
}

namespace {

#ifdef __SSE2__
// Four pixels, each one colour in the low three bytes of a 32-bit lane, as
// twelve bytes at out; writes sixteen.
inline void StoreTriples(uint8_t* out, __m128i pixels) {
  // Within each half: pixel 0 as it is, pixel 1 moved down next to it.
  const __m128i low = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i high = _mm_set_epi32(0x0000FFFF, int(0xFF000000), 0x0000FFFF, int(0xFF000000));
  const __m128i halves =
      _mm_or_si128(_mm_and_si128(pixels, low), _mm_and_si128(_mm_srli_epi64(pixels, 8), high));
  // Then the upper half's six bytes next to the lower half's.
  const __m128i first = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
  const __m128i joined = _mm_or_si128(_mm_and_si128(halves, first),
                                      _mm_andnot_si128(first, _mm_srli_si128(halves, 2)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), joined);
}

// Sixteen pixels at a time, while the last store's four spare bytes still
// land on pixels that come after. Returns the pixels done.
int PlanesToRgb(const uint8_t* r, const uint8_t* g, const uint8_t* b, int count, uint8_t* out) {
  int x = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; x + 18 <= count; x += 16) {
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
    const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i rg_lo = _mm_unpacklo_epi8(rv, gv), rg_hi = _mm_unpackhi_epi8(rv, gv);
    const __m128i b_lo = _mm_unpacklo_epi8(bv, zero), b_hi = _mm_unpackhi_epi8(bv, zero);
    uint8_t* o = out + 3 * x;
    StoreTriples(o, _mm_unpacklo_epi16(rg_lo, b_lo));
    StoreTriples(o + 12, _mm_unpackhi_epi16(rg_lo, b_lo));
    StoreTriples(o + 24, _mm_unpacklo_epi16(rg_hi, b_hi));
    StoreTriples(o + 36, _mm_unpackhi_epi16(rg_hi, b_hi));
  }
  return x;
}
#else
int PlanesToRgb(const uint8_t*, const uint8_t*, const uint8_t*, int, uint8_t*) {
  return 0;
}
#endif

}  // namespace

void LineToRgb(const PcxLayout& layout, const uint8_t* line, int count, uint8_t* out) {
  const uint8_t* r = line;
  const uint8_t* g = r + layout.bytes_per_line;
  const uint8_t* b = g + layout.bytes_per_line;
  if (!layout.alpha) {
    for (int x = PlanesToRgb(r, g, b, count, out); x < count; ++x) {
      out[3 * x] = r[x];
      out[3 * x + 1] = g[x];
      out[3 * x + 2] = b[x];
    }
    return;
  }
  const uint8_t* a = b + layout.bytes_per_line;
  auto scale = [](unsigned c, unsigned alpha) { return uint8_t((c * alpha + 127) / 255); };
  for (int x = 0; x < count; ++x) {
    out[3 * x] = scale(r[x], a[x]);
    out[3 * x + 1] = scale(g[x], a[x]);
    out[3 * x + 2] = scale(b[x], a[x]);
  }
}

bool DecodeRows(const PcxLayout& layout, ChunkSource& source, int width, int height, uint8_t* out) {
  PcxLineReader lines(layout, source, size_t(std::max(height, 0)));
  const size_t row_bytes = size_t(width) * DecodedPixelBytes(layout);
  if (layout.bits == 8 && layout.planes == 1 && row_bytes == layout.line_bytes) {
    // Scan lines are the rows themselves: decoded in place, no copy, and in
    // one request, as runs cross line ends anyway.
    return lines.NextInto(out, size_t(height));
  }
  for (int y = 0; y < height; ++y) {
    if (!lines.Next()) return false;
    uint8_t* row = out + row_bytes * size_t(y);
    if (layout.true_colour) {
      LineToRgb(layout, lines.Line(), width, row);
    } else {
      LineToIndices(layout, lines.Line(), width, row);
    }
  }
  return true;
}

}  // namespace picture
