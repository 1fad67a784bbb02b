// bzip2 through libbz2 and xz through liblzma.
#include <bzlib.h>
#include <lzma.h>

#include <algorithm>
#include <climits>

#include "formats/font.h"
#include "formats/unpack.h"

namespace formats {

namespace {

// Output grows by this much before each library call and the limit is tested after it, so at most
// one chunk past max_bytes is ever unpacked.
constexpr std::size_t kChunk = 64 * 1024;
// libbz2 counts in unsigned int: large inputs are handed over in parts.
constexpr std::size_t kMaxStep = 1u << 30;

[[noreturn]] void TooLarge(const std::string& name, std::size_t max_bytes) {
  throw Error(name, -1,
              "the uncompressed content is larger than " + std::to_string(max_bytes) +
                  " bytes, more than any font of this format needs");
}

}  // namespace

// Bunzip2 also asks this after each stream, so trailing bytes without the magic number end the
// content instead of failing.
bool IsBzip2(std::span<const uint8_t> b) {
  return b.size() >= 4 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9';
}
bool IsXz(std::span<const uint8_t> b) {
  return b.size() >= 6 && b[0] == 0xFD && b[1] == '7' && b[2] == 'z' && b[3] == 'X' && b[4] == 'Z' && b[5] == 0;
}

std::vector<uint8_t> Bunzip2(std::span<const uint8_t> in, std::size_t max_bytes,
                             const std::string& name) {
  std::vector<uint8_t> out;
  std::size_t at = 0;
  // Streams follow one another (pbzip2 writes one a block); anything else after the last ends
  // the content.
  do {
    bz_stream bz{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) throw Error(name, -1, "cannot start libbz2");
    // Frees the decoder's state however the stream is left, including the throws below; each
    // stream gets a fresh one.
    struct End {
      bz_stream* bz;
      ~End() { BZ2_bzDecompressEnd(bz); }
    } end{&bz};
    while (true) {
      const std::size_t step = std::min(in.size() - at, kMaxStep);
      bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data() + at));
      bz.avail_in = unsigned(step);
      const std::size_t had = out.size();
      out.resize(had + kChunk);
      bz.next_out = reinterpret_cast<char*>(out.data() + had);
      bz.avail_out = unsigned(kChunk);
      const int r = BZ2_bzDecompress(&bz);
      // avail_in now holds what was not consumed: with a step of 1000 and 200 left, `at` moves on
      // 800 and the rest is offered again.
      at += step - bz.avail_in;
      out.resize(out.size() - bz.avail_out);
      if (out.size() > max_bytes) TooLarge(name, max_bytes);
      if (r == BZ_STREAM_END) break;
      if (r != BZ_OK) throw Error(name, long(at), "damaged bzip2 data", true);
      // With no input left, a full chunk may still mean pending output, so only a call that leaves
      // room proves the stream is cut short. Empty input ends here too.
      if (step == 0 && bz.avail_out != 0) throw Error(name, long(at), "the bzip2 data ends early", true);
    }
  } while (at < in.size() && IsBzip2(in.subspan(at)));
  return out;
}

// Unlike Bunzip2, bytes after the last stream that are neither a stream nor valid zero padding are
// an error.
std::vector<uint8_t> Unxz(std::span<const uint8_t> in, std::size_t max_bytes,
                          const std::string& name) {
  lzma_stream xz = LZMA_STREAM_INIT;
  // Streams one after the other, as xz itself reads them.
  if (lzma_stream_decoder(&xz, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
    throw Error(name, -1, "cannot start liblzma");
  struct End {
    lzma_stream* xz;
    ~End() { lzma_end(xz); }
  } end{&xz};
  std::vector<uint8_t> out;
  xz.next_in = in.data();
  xz.avail_in = in.size();
  while (true) {
    const std::size_t had = out.size();
    out.resize(had + kChunk);
    xz.next_out = out.data() + had;
    xz.avail_out = kChunk;
    // With LZMA_CONCATENATED, LZMA_STREAM_END comes only once LZMA_FINISH has said that no more
    // input follows.
    const lzma_ret r = lzma_code(&xz, LZMA_FINISH);  // the whole input is given
    out.resize(out.size() - xz.avail_out);
    if (out.size() > max_bytes) TooLarge(name, max_bytes);
    const long at = long(in.size() - xz.avail_in);
    if (r == LZMA_STREAM_END) break;
    // Each call has a fresh chunk to write to, so a lack of progress can only mean that input ran
    // out.
    if (r == LZMA_BUF_ERROR) throw Error(name, at, "the xz data ends early", true);
    if (r != LZMA_OK) throw Error(name, at, "damaged xz data", true);
  }
  return out;
}

}  // namespace formats
