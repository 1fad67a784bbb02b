// fontedit-fonttext: turns the text form of a font into the editor's font file and back.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/fontdata/fontdata.h"

namespace {

// Converts a font between its text form and the editor's font file, in the direction the first
// argument names. The main function checks the command line and turns exceptions into a message
// and status 1. The conversion reads the whole input and builds the whole output in memory before
// the file is replaced.
constexpr const char* kUsage =
    "usage: fontedit-fonttext txt2set IN.txt OUT.set\n"
    "       fontedit-fonttext set2txt IN.set OUT.txt\n"
    "\n"
    "txt2set  reads the text form of a font ('#' set, '.' clear, one \"code 0xNN\" block a\n"
    "         glyph) and writes the editor's font file: 7-byte header, glyph data, zero\n"
    "         padding to a multiple of 128 bytes.\n"
    "set2txt  does the reverse.\n"
    "\n"
    "The output is written to a temporary file and renamed, so a failed run leaves OUT as\n"
    "it was. Status: 0 done, 1 bad input or a failed write, 2 bad command line.\n";

// Any command but txt2set is taken as set2txt, so the caller must have checked the name.
int Run(const std::string& command, const std::string& in, const std::string& out) {
  using namespace fontdata;
  const std::vector<uint8_t> bytes = ReadFileBytes(in);
  if (command == "txt2set") {
    const Font font = ReadText(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                bytes.size()),
                               in);
    // A text may describe a font the editor cannot hold; it is refused here, before OUT is
    // touched.
    if (const std::string why = WhyNotHoldable(font); !why.empty())
      throw Error(in, -1, "the editor cannot hold this font: " + why);
    const std::vector<uint8_t> set = WriteSet(font);
    WriteFileAtomic(out, std::string_view(reinterpret_cast<const char*>(set.data()), set.size()));
  } else {
    const std::string text = WriteText(ReadSet(bytes, in));
    WriteFileAtomic(out, text);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for in every position and before the argument count is checked, so "txt2set
  // --help" prints the usage with status 0.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  if (argc != 4 || (std::strcmp(argv[1], "txt2set") != 0 && std::strcmp(argv[1], "set2txt") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    return Run(argv[1], argv[2], argv[3]);
  } catch (const fontdata::Error& e) {
    std::fprintf(stderr, "fontedit-fonttext: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fontedit-fonttext: %s\n", e.what());
    return 1;
  }
}
