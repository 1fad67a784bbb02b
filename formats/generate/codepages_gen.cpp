// Writes the characters of each code page of formats/codepages.h, as the system's iconv
// converts its 256 codes, as a C++ header: codepages_gen OUT.h. Run on the build machine (the
// page's build too runs it with the host's compiler), so every build holds the same tables.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Page {
  const char* enumerator;
  const char* iconv_name;
};

constexpr Page kPages[] = {
#define FONTEDIT_CODEPAGE(e, name, iconv, registry, xencoding, kind, bit) {#e, iconv},
#include "formats/codepages.h"
#undef FONTEDIT_CODEPAGE
};

// The code point of one code, or 0 when iconv gives none (or more than one character).
bool CodePoint(iconv_t cd, unsigned char code, unsigned& cp) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char in[1] = {char(code)};
  unsigned char out[16];
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  if (iconv(cd, &inp, &in_left, &outp, &out_left) == std::size_t(-1)) return false;
  // A page that waits for a combining mark gives the character when flushed.
  if (iconv(cd, nullptr, nullptr, &outp, &out_left) == std::size_t(-1)) return false;
  if (sizeof out - out_left != 4) return false;
  cp = unsigned(out[0]) << 24 | unsigned(out[1]) << 16 | unsigned(out[2]) << 8 | out[3];
  return cp <= 0xFFFF;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: codepages_gen OUT.h\n");
    return 2;
  }
  std::string text =
      "// Made by formats/generate/codepages_gen.cpp from the system's iconv: do not edit.\n"
      "// The characters of codes 0..255 of each page of formats/codepages.h, in its order;\n"
      "// 0 where iconv gives none (code 0 is U+0000 in every page).\n"
      "#pragma once\n\nnamespace formats::codepages {\n\n"
      "inline constexpr char16_t kIconv[][256] = {\n";
  for (const Page& p : kPages) {
    iconv_t cd = iconv_open("UTF-32BE", p.iconv_name);
    if (cd == iconv_t(-1)) {
      std::fprintf(stderr, "codepages_gen: iconv does not know %s: %s\n", p.iconv_name,
                   std::strerror(errno));
      return 1;
    }
    text += "    // " + std::string(p.enumerator) + " (" + p.iconv_name + ")\n    {";
    for (int code = 0; code < 256; ++code) {
      unsigned cp = 0;
      if (!CodePoint(cd, static_cast<unsigned char>(code), cp)) cp = 0;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s0x%04X,", code % 8 == 0 ? "\n        " : " ", cp);
      text += buf;
    }
    text += "\n    },\n";
    iconv_close(cd);
  }
  text += "};\n\n}  // namespace formats::codepages\n";
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "codepages_gen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
