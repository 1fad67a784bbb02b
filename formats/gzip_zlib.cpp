// gzip through zlib.
#include "formats/gzip.h"

#include <zlib.h>

#include <algorithm>

#include "formats/font.h"

namespace formats {

namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, with the gzip wrapper
constexpr std::size_t kChunk = 64 * 1024;
// zlib counts in 32-bit fields: large inputs are handed over in parts.
constexpr std::size_t kMaxStep = 1u << 30;

}  // namespace

bool IsGzip(std::span<const uint8_t> b) { return b.size() >= 2 && b[0] == 0x1F && b[1] == 0x8B; }

std::vector<uint8_t> Gunzip(std::span<const uint8_t> in, std::size_t max_bytes,
                            const std::string& name) {
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindow) != Z_OK) throw Error(name, -1, "cannot start zlib");
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};
  // Room for the whole cap at once: growing as it fills would copy the content at each step,
  // holding it twice over (the pages reserved are not taken until written).
  std::vector<uint8_t> out;
  out.reserve(max_bytes + kChunk);
  std::size_t at = 0;
  while (true) {
    const std::size_t step = std::min(in.size() - at, kMaxStep);
    zs.next_in = const_cast<Bytef*>(in.data() + at);
    zs.avail_in = uInt(step);
    const std::size_t had = out.size();
    out.resize(had + kChunk);
    zs.next_out = out.data() + had;
    zs.avail_out = uInt(kChunk);
    const int r = inflate(&zs, Z_NO_FLUSH);
    at += step - zs.avail_in;
    out.resize(out.size() - zs.avail_out);
    if (out.size() > max_bytes)
      throw Error(name, -1,
                  "the uncompressed content is larger than " + std::to_string(max_bytes) +
                      " bytes, more than any font of this format needs");
    if (r == Z_STREAM_END) {
      // Members follow one another; anything else after the last (zeros a tape or a tool
      // added) ends the content.
      if (at < in.size() && IsGzip(in.subspan(at))) {
        inflateReset(&zs);
        continue;
      }
      break;
    }
    if (r == Z_BUF_ERROR && step == 0) throw Error(name, long(at), "the gzip data ends early", true);
    if (r != Z_OK && r != Z_BUF_ERROR)
      throw Error(name, long(at),
                  std::string("damaged gzip data") + (zs.msg ? std::string(": ") + zs.msg : ""),
                  true);
  }
  return out;
}

std::vector<uint8_t> Gzip(std::span<const uint8_t> in) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw Error("gzip", -1, "cannot start zlib");
  // Without a header of our own zlib writes one with no name and time 0.
  std::vector<uint8_t> out(deflateBound(&zs, uLong(in.size())) + 64);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = uInt(in.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  const int r = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (r != Z_STREAM_END) throw Error("gzip", -1, "cannot compress the font");
  return out;
}

}  // namespace formats
