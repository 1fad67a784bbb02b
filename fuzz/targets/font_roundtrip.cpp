// font_roundtrip: a .set file that loads is saved and loaded again; the second font must be
// the first, header and glyph bytes, and the saved file the header, the glyphs and zeros up to
// a whole number of 128-byte records.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fontlib/fonts/fonts.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fz::Scratch scratch;
  static const std::string kIn = scratch.File("in.set");
  static const std::string kOut = scratch.File("out.set");

  static machine::Machine m{machine::Config{}};
  if (!fz::WriteFile(kIn, data, size)) return 0;
  font::ResetFonts();
  ts::Boot(m);
  const fz::HeapGivenBack heap_back;

  bool failed = true;
  FUZZ_CHECK(fz::ExitCodeOf([&] { font::LoadFont(1, kIn, failed); }) == -1);
  if (failed) return 0;
  FUZZ_CHECK(fz::ExitCodeOf([&] { font::SaveFont(1, kOut, failed); }) == -1);
  FUZZ_CHECK(!failed);
  FUZZ_CHECK(fz::ExitCodeOf([&] { font::LoadFont(2, kOut, failed); }) == -1);
  FUZZ_CHECK(!failed);

  const font::FontEntry& a = font::Slot(1);
  const font::FontEntry& b = font::Slot(2);
  FUZZ_CHECK(a.Size == b.Size && a.FirstChar == b.FirstChar && a.LastChar == b.LastChar);
  FUZZ_CHECK(a.Width == b.Width && a.Height == b.Height && a.BytesPerChar == b.BytesPerChar);
  const std::size_t glyph_bytes = std::size_t(a.Size) - 7;
  FUZZ_CHECK(std::memcmp(a.Glyphs, b.Glyphs, glyph_bytes) == 0);

  std::ifstream in(kOut, std::ios::binary);
  const std::vector<uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
  FUZZ_CHECK(saved.size() % 128 == 0 && saved.size() >= std::size_t(a.Size));
  FUZZ_CHECK(saved.size() - std::size_t(a.Size) < 128);
  FUZZ_CHECK(std::memcmp(saved.data(), data, 7) == 0);
  FUZZ_CHECK(std::memcmp(saved.data() + 7, a.Glyphs, glyph_bytes) == 0);
  for (std::size_t i = std::size_t(a.Size); i < saved.size(); ++i) FUZZ_CHECK(saved[i] == 0);
  return 0;
}
