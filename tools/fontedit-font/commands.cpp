// info, convert, render and diff.
#include "tools/fontedit-font/commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "console/machine/bitrows.h"
#include "fontlib/fonts/fonts.h"
#include "formats/files.h"
#include "formats/formats.h"
#include "formats/gzip.h"
#include "formats/png.h"
#include "formats/set.h"
#include "graphics/draw/graphics.h"
#include "runtime/cp865.h"
#include "runtime/system.h"

namespace fontedit_font {

// The command line speaks the formats library's words throughout.
using namespace formats;

namespace {

// The formats of the table, those that are written and those that are only read.
std::vector<const Format*> FormatsWritten(bool written) {
  // The pointers lead into the formats table and keep its order, so help text built from them
  // lists the formats as the table does. Usage and ConvertHelp call this once with true and once
  // with false, which together cover the whole table.
  std::vector<const Format*> out;
  for (const Format* f : Formats())
    if (Writable(*f) == written) out.push_back(f);
  return out;
}

// The items one after the other, `sep` between them but the last two, which "and" joins.
std::string Listing(const std::vector<std::string>& items, const std::string& sep) {
  // With ", " as `sep`, one item gives "a", two give "a and b", three give "a, b and c"; `sep`
  // shows up only from three items on. An empty list gives an empty string.
  std::string s;
  for (std::size_t i = 0; i < items.size(); ++i)
    s += (i == 0 ? "" : i + 1 == items.size() ? " and " : sep) + items[i];
  return s;
}

// The separator depends on whether text has been gathered so far, not on the item's position, so
// empty items at the front leave no stray separator.
std::string Joined(const std::vector<std::string>& items, const std::string& sep) {
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : sep) + item;
  return s;
}

// The member pointer picks which text of Format to collect, so one function serves name, listed
// and described alike. The string_views are copied into strings, which the callers then join.
std::vector<std::string> Field(const std::vector<const Format*>& formats,
                               std::string_view Format::*field) {
  std::vector<std::string> out;
  for (const Format* f : formats) out.emplace_back(f->*field);
  return out;
}

// The words of `text` in lines of at most 84 characters, the first line after `first` and the
// others indented as far.
std::string Wrapped(const std::string& first, const std::string& text) {
  // The width counts `first` or the indent too: after a `first` of 28 characters, 56 are left for
  // words on that line and on the ones after it.
  constexpr std::size_t kWidth = 84;
  const std::string indent(first.size(), ' ');
  std::string out, line = first;
  bool empty = true;  // no word on the line yet
  for (std::size_t at = 0; at < text.size();) {
    // The last word has no blank after it, so find gives npos and min turns that into the text's
    // end; `at` then lands one past the end and stops the loop.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // A word longer than the room left is put on a line of its own and runs over the width, uncut.
    // Without the test on `empty`, such a word would first push out a line that holds nothing but
    // the indent. The format names that Usage joins with "|" hold no blank of their own, so they
    // count as one word here.
    if (!empty && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = indent;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  return out + line + "\n";
}

// "32 KiB", "4 MiB"
std::string SizeText(std::size_t bytes) {
  // Whole-number division drops the remainder: 1536 bytes read as "1 KiB", and less than 1024
  // bytes as "0 KiB". The text is exact only for caps that are whole KiB or MiB.
  if (bytes >= kMiB) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes / 1024) + " KiB";
}

// The caps on inputs, from the smallest: the formats of a cap by their first extension.
std::string CapsText() {
  // Pointers are sorted in a copy, so the table itself keeps its order. The sort is stable, so
  // formats with the same cap stay in table order within their group.
  std::vector<const Format*> formats(Formats().begin(), Formats().end());
  std::stable_sort(formats.begin(), formats.end(), [](const Format* a, const Format* b) {
    return a->max_input_bytes < b->max_input_bytes;
  });
  std::vector<std::string> groups;
  // Each turn takes one run of equal caps, i..j-1, and then jumps to j. The inner loop runs at
  // least once, since formats[i] equals itself, so the outer loop moves on. Caps of 32 KiB, 4 MiB
  // and 4 MiB give ".a 32 KiB, .b and .c 4 MiB". A format needs at least one extension, because
  // front() is called on its list.
  for (std::size_t i = 0; i < formats.size();) {
    std::vector<std::string> names;
    std::size_t j = i;
    for (; j < formats.size() && formats[j]->max_input_bytes == formats[i]->max_input_bytes; ++j)
      names.push_back("." + std::string(formats[j]->extensions.front()));
    groups.push_back(Listing(names, ", ") + " " + SizeText(formats[i]->max_input_bytes));
    i = j;
  }
  return Joined(groups, ", ");
}

// Every encoding's name, for the help.
std::string EncodingNames() {
  std::string out;
  for (Encoding e : AllEncodings()) out += std::string(out.empty() ? "" : " ") + EncodingName(e);
  return out;
}

// The format names and encodings come from the library's tables, so a format added there turns up
// in the help by itself. The written formats are named first, then those that are only read.
std::string Usage() {
  std::vector<std::string> names = Field(FormatsWritten(true), &Format::name);
  for (const std::string& n : Field(FormatsWritten(false), &Format::name)) names.push_back(n);
  const std::string all = Joined(names, "|");
  return "usage: fontedit-font COMMAND ... [options]\n"
         "\n"
         "  info FONT                 header, range, cell, consistency, blank glyphs, padding bits\n" +
         Wrapped("  convert IN OUT            ",
                 "between " + Listing(Field(FormatsWritten(true), &Format::listed), " ") +
                     "; from " + Listing(Field(FormatsWritten(false), &Format::listed), ", ") +
                     "; any input may be gzipped (or bzip2, xz), OUT.gz is written gzipped") +
         "  render FONT TEXT OUT.png  TEXT drawn in the font as the editor's sample window does\n"
         "  diff A B                  the codes whose glyphs differ, side by side\n"
         "\n"
         "options:\n" +
         Wrapped("  --from FORMAT, --to FORMAT  ", all + " when the extension does not say") +
         Wrapped("  --encoding NAME             ",
                 EncodingNames() + ": the characters of the codes (default: danish7 for a font "
                                   "within 32..127, else cp865; unknown: the codes with no character)") +
         "  --range A-B                 only codes A..B (decimal or 0x hex); missing ones blank\n"
         "  --cell WxH                  the cell size of a PNG sheet another program made, or\n"
         "                              of a raw font the size does not tell\n"
         "  --first CODE                the code of such a sheet's first cell (default 0)\n"
         "  --size N                    the size (pixels) to read of an .otb, .fon, .cpi or .cp\n"
         "                              of several\n"
         "  --baseline N                convert: N rows of the cell lie below the baseline\n"
         "  --scale N                   render: N x N screen pixels a font pixel (1..32)\n"
         "  --version                   the program's version\n"
         "  --                          the end of the options\n"
         "\n"
         "Status: 0 done (diff: equal), 1 bad input, a failed write or (diff) fonts that differ,\n"
         "2 a bad command line. 'fontedit-font COMMAND --help' tells more.\n";
}

// Wrapped gets an empty `first` here, so these paragraphs start at the left edge and have no
// indent.
std::string ConvertHelp() {
  return "usage: fontedit-font convert IN OUT [--from FORMAT] [--to FORMAT] [--encoding NAME]\n"
         "                             [--range A-B] [--cell WxH] [--first CODE] [--size N]\n"
         "                             [--baseline N]\n"
         "\n" +
         Wrapped("", "Formats by extension: " +
                         Joined(Field(FormatsWritten(true), &Format::described), ", ") + ";") +
         Wrapped("", "read only: " + Joined(Field(FormatsWritten(false), &Format::described), ", ") +
                         ". Any input may be gzipped, or compressed with bzip2 or xz; an OUT ending in .gz is written gzipped (not "
                         "the editor's .set). A font larger than the editor's 36 x 36 grid is "
                         "written to .set with a warning (the font library holds up to 255 x 255). "
                         "--baseline N: N rows of the cell below the baseline, for BDF, yaff and "
                         ".otb (else found from the capitals H E I L T).") +
         "The encoding maps the editor's 8-bit codes to Unicode. Glyphs of the source with no\n"
         "code in it are left out and counted in a warning; codes with no glyph are blank.\n"
         "IN and OUT may be - for standard input and output (with --from and --to). OUT is\n"
         "replaced only once the whole font is written; a link is followed to its file, a file\n"
         "with several names changes under all of them, a device or a pipe is written to.\n" +
         Wrapped("", "Inputs larger than their format allows are refused: " + CapsText() + ".");
}

// The keys are the command names as Dispatch compares them; Run shows the general usage for a name
// that is not here. ConvertHelp() runs while this map is initialized, so Formats() must already be
// usable during static initialization.
const std::map<std::string, std::string> kHelp = {
    {"info",
     "usage: fontedit-font info FONT [--from FORMAT] [--encoding NAME]\n"
     "\n"
     "For an editor's font file: the seven header fields, the range of codes, the cell,\n"
     "whether the header is consistent and the file whole (and if not, what is wrong), the\n"
     "number of blank glyphs and whether the padding bits after each row are clear. For\n"
     "other formats: the font the editor would get from it. Status 1 when the font cannot\n"
     "be loaded.\n"},
    {"convert", ConvertHelp()},
    {"render",
     "usage: fontedit-font render FONT TEXT OUT.png [--scale N] [--from FORMAT]\n"
     "                            [--encoding NAME]\n"
     "\n"
     "Draws TEXT (UTF-8) in the font as the editor's sample window draws it: glyph after\n"
     "glyph at the font's width, set pixels light on a dark ground. For a danish7 font the\n"
     "letters æ ø å Æ Ø Å are drawn with the glyphs at the codes of { | } [ \\ ], as the\n"
     "editor draws them in a user font; codes the font lacks take the space's glyph.\n"},
    {"diff",
     "usage: fontedit-font diff A B [--from FORMAT] [--encoding NAME] [--range A-B]\n"
     "\n"
     "Lists the codes whose glyphs differ, each shown side by side as '#'/'.' rows, and\n"
     "codes only one font holds. Status 0 when the fonts are equal, 1 when not.\n"},
};

// What Parse makes of the command line. `files` holds whatever follows the command and is no
// option, so render's TEXT is in it too, and each command checks the number itself. `from` and
// `to` point at formats owned elsewhere; null means the option was not given and FormatOf has to
// find the format.
struct Args {
  std::string command;
  std::vector<std::string> files;
  Options opt;
  const Format* from = nullptr;
  const Format* to = nullptr;
  int scale = 1;
  bool help = false;
  bool version = false;
};

// A mistake in the command line, as opposed to a fault in a font: Run turns it into status 2
// instead of 1. It does not derive from std::exception, so only its own catch clause stops it.
struct UsageError {
  std::string what;
};

// Two upper-case digits at least, so code 10 reads "0x0A". The mask keeps the number to two
// digits, and the text with its ending zero takes 5 of the 8 bytes.
std::string Hex2(int code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", unsigned(code) & 0xFFu);
  return buf;
}

// A decimal number lo..hi and nothing else; none for anything else, however long.
std::optional<int> Decimal(std::string_view s, int lo, int hi) {
  // from_chars skips no blanks and takes no plus sign, and it reports a number too large for an
  // int through `ec`. It stops quietly at the first character that is no digit, so the test on
  // `end` is what refuses "12px".
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi)
    return std::nullopt;
  return v;
}

// The options each command takes; any other is refused rather than ignored.
struct OptionUse {
  // Must be spelled as Parse sees it, with both dashes and without "=value".
  const char* name;
  const char* commands;  // the commands that take it, blank-separated
};
// An option that Parse learns needs a row here as well: Takes lets an option without a row pass
// for all commands.
constexpr OptionUse kOptionUse[] = {
    {"--from", "info convert render diff"},   {"--to", "convert"},
    {"--encoding", "info convert render diff"}, {"--range", "info convert diff"},
    {"--cell", "info convert render diff"},   {"--first", "info convert render diff"},
    {"--size", "info convert render diff"},   {"--baseline", "convert"},
    {"--scale", "render"},
};

// The blanks put around both the list and the command make the search match whole words only:
// "diff" is found in " info convert diff ", while a part such as "con" is not.
bool Takes(const std::string& command, const std::string& option) {
  for (const OptionUse& u : kOptionUse)
    if (option == u.name) {
      const std::string list = std::string(" ") + u.commands + " ";
      return list.find(" " + command + " ") != std::string::npos;
    }
  return true;
}

// Options may stand before, between or after the command and its files, so whether the command
// takes them can be checked only after the whole line has been read. The first argument that is no
// option becomes the command, the rest go to `files`.
Args Parse(const std::vector<std::string>& argv) {
  Args a;
  std::vector<std::string> given;  // the options met, each once
  bool only_files = false;         // after "--"
  for (std::size_t i = 0; i < argv.size(); ++i) {
    // A copy, because the "=value" part is cut off below and the messages then name the bare
    // option.
    std::string arg = argv[i];
    // A lone "-" does not start with two dashes and so counts as a file, which is how standard
    // input and output are named. After "--" even a text such as "--abc" is taken as it stands,
    // for instance as render's TEXT.
    if (only_files || !(arg.starts_with("--") || arg == "-h")) {
      if (a.command.empty()) a.command = arg;
      else a.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    // "--range=0x20-0x7F" is split at the first '=', into "--range" and "0x20-0x7F"; a later '='
    // stays part of the value.
    std::optional<std::string> inline_value;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      inline_value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    // Without an inline value this takes the next argument and moves `i` past it, whatever that
    // argument looks like. Hence it must be called just once for an option: a second call would
    // swallow one more argument.
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= argv.size()) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    // The comparison comes after "=value" was cut off, so "--scale=2 --scale 3" counts as given
    // twice. The help and version options may be repeated, and as they do not enter `given`, the
    // check of the command's options does not see them.
    if (arg != "--help" && arg != "-h" && arg != "--version") {
      if (std::find(given.begin(), given.end(), arg) != given.end())
        throw UsageError{arg + " is given twice"};
      given.push_back(arg);
    }
    if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "--version") {
      a.version = true;
    } else if (arg == "--from" || arg == "--to") {
      const std::string v = value();
      const auto f = FormatFromName(v);
      if (!f) throw UsageError{"unknown format \"" + v + "\""};
      (arg == "--from" ? a.from : a.to) = f;
    } else if (arg == "--encoding") {
      const std::string v = value();
      a.opt.encoding = EncodingFromName(v);
      if (!a.opt.encoding) throw UsageError{"unknown encoding \"" + v + "\""};
    } else if (arg == "--range") {
      const std::string v = value();
      a.opt.range = ParseRange(v);
      if (!a.opt.range) throw UsageError{"--range takes A-B with 0 <= A <= B <= 255, not \"" + v + "\""};
    } else if (arg == "--cell") {
      const std::string v = value();
      // Split at the first 'x': "8x16" gives 8 and 16. In "8x16x2" the second part is "16x2",
      // which Decimal refuses, and without an 'x' both numbers stay empty and the same message
      // follows.
      const std::size_t x = v.find('x');
      const auto w = x == std::string::npos ? std::nullopt : Decimal(v.substr(0, x), 1, 255);
      const auto h = x == std::string::npos ? std::nullopt : Decimal(v.substr(x + 1), 1, 255);
      if (!w || !h) throw UsageError{"--cell takes WxH, each 1..255, not \"" + v + "\""};
      a.opt.cell = std::make_pair(*w, *h);
    } else if (arg == "--first") {
      const std::string v = value();
      // ParseRange is borrowed so that a code is read by the same rules as the ends of --range. A
      // true range such as 32-40 has two different ends and is refused.
      const auto r = ParseRange(v);
      if (!r || r->first != r->last) throw UsageError{"--first takes a code 0..255, not \"" + v + "\""};
      a.opt.first = r->first;
    } else if (arg == "--size") {
      const std::string v = value();
      const auto n = Decimal(v, 1, 255);
      if (!n) throw UsageError{"--size takes a pixel size 1..255, not \"" + v + "\""};
      a.opt.size = *n;
    } else if (arg == "--baseline") {
      const std::string v = value();
      const auto n = Decimal(v, 0, 255);
      if (!n) throw UsageError{"--baseline takes the rows below the baseline, 0..255, not \"" + v + "\""};
      a.opt.baseline = *n;
    } else if (arg == "--scale") {
      const std::string v = value();
      const auto n = Decimal(v, 1, 32);
      if (!n) throw UsageError{"--scale takes a number 1..32, not \"" + v + "\""};
      a.scale = *n;
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  // Skipped when help or the version is asked for, so that these are shown whatever other options
  // stand beside them. Without a command there is nothing to check against, and Run answers with
  // the usage.
  if (!a.help && !a.version)
    for (const std::string& o : given)
      if (!a.command.empty() && !Takes(a.command, o))
        throw UsageError{a.command + " takes no " + o};
  return a;
}

// An input's format by --from, its extension, else its first bytes; an output's by --to or
// its extension.
const Format& FormatOf(const std::string& path, const Format* given, bool input = true) {
  // The result refers to the format's one shared object, not to a copy; Info and Convert rely on
  // this when they compare its address with that of kSetFormat. The first bytes are tried for
  // inputs only, since an output may not exist yet or may hold something that is about to be
  // replaced.
  if (given) return *given;
  if (const auto f = FormatFromPath(path)) return *f;
  if (input)
    if (const auto f = FormatFromContent(path)) return *f;
  throw UsageError{"cannot tell the format of \"" + path + "\" from its " +
                   (input ? "extension or its content" : "extension") + "; use " +
                   (input ? "--from" : "--to")};
}

// The editor edits glyphs on a grid of at most 36 x 36 cells; the font library holds larger
// fonts, so such a font is still written, with a warning.
void WarnGrid(const Font& f, Report& report) {
  // One side over the limit is enough for the warning; a cell exactly as large as the grid passes
  // without one.
  if (f.Width <= kEditorGrid && f.Height <= kEditorGrid) return;
  report.warnings.push_back("the cell " + std::to_string(f.Width) + " x " + std::to_string(f.Height) +
                            " is larger than the editor's grid of " + std::to_string(kEditorGrid) + " x " +
                            std::to_string(kEditorGrid) +
                            ": the editor cannot edit its glyphs (the font library can still draw it)");
}

// The report is not emptied, so a command calls this once, after the last step that may add a
// warning. A command that throws earlier prints none of the warnings gathered so far.
void PrintWarnings(const Report& r, std::ostream& err) {
  for (const std::string& w : r.warnings) err << "fontedit-font: warning: " << w << "\n";
}

// "0x20, 0x41, ... (3 more)"
std::string CodeList(const std::vector<int>& codes) {
  std::string s;
  // At most 12 codes are written out. With 15 codes the text ends in ", ... (3 more)".
  const std::size_t shown = std::min<std::size_t>(codes.size(), 12);
  for (std::size_t i = 0; i < shown; ++i) s += (i ? ", " : "") + Hex2(codes[i]);
  if (codes.size() > shown) s += ", ... (" + std::to_string(codes.size() - shown) + " more)";
  return s;
}

// Pixels are asked for only up to Width, so a glyph with nothing but padding bits set still counts
// as blank.
bool Blank(const Font& f, int code) {
  for (int y = 0; y < f.Height; ++y)
    for (int x = 0; x < f.Width; ++x)
      if (f.Pixel(code, x, y)) return false;
  return true;
}

void DescribeGlyphs(const Font& f, std::ostream& out) {
  std::vector<int> blank, padded;
  for (int code = f.First; code <= f.Last; ++code) {
    if (Blank(f, code)) blank.push_back(code);
    // The glyph's bytes are compared with those CleanGlyph gives for the same code; a difference
    // puts the code in the list for the padding line. `f` must hold the code, which the loop over
    // First..Last ensures.
    const std::vector<uint8_t> clean = CleanGlyph(f, code);
    if (!std::equal(clean.begin(), clean.end(), f.Glyph(code))) padded.push_back(code);
  }
  out << "blank glyphs: " << blank.size();
  if (!blank.empty()) out << " (" << CodeList(blank) << ")";
  out << "\npadding bits: ";
  // With a width of 8, 16 or 24 the rows have no bits left over, so there is nothing to report on,
  // whatever `padded` holds.
  if (f.Width % 8 == 0) out << "none (the width is a whole number of bytes)\n";
  else if (padded.empty()) out << "clear\n";
  else
    out << "set in " << padded.size() << (padded.size() == 1 ? " glyph (" : " glyphs (")
        << CodeList(padded) << ")\n";
}

void DescribeFont(const Font& f, std::ostream& out) {
  out << "codes: " << f.First << ".." << f.Last << " (" << Hex2(f.First) << ".." << Hex2(f.Last)
      << "), " << f.Count() << (f.Count() == 1 ? " glyph\n" : " glyphs\n");
  out << "cell: " << f.Width << " x " << f.Height << " pixels, " << f.RowBytes()
      << (f.RowBytes() == 1 ? " byte" : " bytes") << " a row, " << f.BytesPerChar()
      << " bytes a glyph\n";
}

// The report on an editor's font file, from its bytes; false when the editor cannot load it.
bool InfoSet(const std::string& path, std::ostream& out) {
  // Read once: standard input cannot be read again.
  const std::vector<uint8_t> raw = ReadSetBytes(path);
  // The test looks at the bytes and not at the name, so a gzipped font is recognized whatever it
  // is called. The unpacked size is held to the same cap as the format's input. From here on `b`
  // is the plain font file.
  const bool gzipped = IsGzip(raw);
  const std::vector<uint8_t> b = gzipped ? Gunzip(raw, kSetFormat.max_input_bytes, path) : raw;
  out << path << ": the editor's font file, " << b.size() << " bytes"
      << (gzipped ? " (gzipped)" : "") << "\n";
  // DecodeHeader is given only a pointer and cannot know where the bytes end, so the length must
  // be checked first.
  if (b.size() < 7) {
    out << "header: incomplete, the file ends after " << b.size() << " of its 7 bytes\n";
    return false;
  }
  const font::FontFileHeader h = font::DecodeHeader(b.data());
  const int size = h.Size;
  // The header stores last - first, one less than the number of glyphs: 255 stands for 256 glyphs.
  // The fields are widened to int so that the sums below can pass 255 and be shown as they are.
  const int count = h.Count + 1, first = h.FirstChar, width = h.Width, height = h.Height,
            bpc = h.BytesPerChar;
  out << "  Size          " << size << "\n"
      << "  last - first  " << int(h.Count) << " (" << count << " glyphs)\n"
      << "  FirstChar     " << first << "\n"
      << "  Width         " << width << " (x-bits)\n"
      << "  Height        " << height << " (y-bits)\n"
      << "  BytesPerChar  " << bpc << "\n";
  // Every rule of the font library's header rule that the header breaks, not only the first.
  using Fault = font::FontFileFault;
  // The faults are gathered before anything is said, so that either the one line "consistent" or a
  // line for each fault appears. For 256 glyphs of 8 bytes the Size expected is 7 + 256 x 8 =
  // 2055.
  std::vector<std::string> wrong;
  for (const Fault rule : {Fault::ZeroWidth, Fault::ZeroHeight, Fault::BytesPerChar, Fault::Size,
                           Fault::PastCode255}) {
    if (!font::BreaksHeaderRule(h, rule)) continue;
    switch (rule) {
      case Fault::ZeroWidth: wrong.push_back("Width is 0"); break;
      case Fault::ZeroHeight: wrong.push_back("Height is 0"); break;
      case Fault::BytesPerChar:
        wrong.push_back("BytesPerChar is " + std::to_string(bpc) + ", a " + std::to_string(width) +
                        " x " + std::to_string(height) + " glyph takes " +
                        std::to_string(height * machine::RowBytesFor(width)));
        break;
      case Fault::Size:
        wrong.push_back("Size is " + std::to_string(size) + ", 7 + " + std::to_string(count) +
                        " x " + std::to_string(bpc) + " = " + std::to_string(7 + count * bpc));
        break;
      case Fault::PastCode255:
        wrong.push_back("the codes run from " + std::to_string(first) + " past 255 to " +
                        std::to_string(first + count - 1));
        break;
      default: break;
    }
  }
  if (wrong.empty()) out << "header: consistent\n";
  for (const std::string& w : wrong) out << "header: inconsistent: " << w << "\n";

  // A Size below 7 does not even cover the header, so nothing is said about the file's length
  // then. Testing for that first also keeps a negative Size out of the conversion to size_t, where
  // it would turn into a huge number.
  bool whole = true;
  if (size >= 7 && b.size() < std::size_t(size)) {
    out << "file: not whole: it ends after " << b.size() << " of the " << size
        << " bytes its Size gives\n";
    whole = false;
  } else if (size >= 7) {
    // Rounded up to whole records: a Size of 2055 needs (2055 + 127) / 128 = 17 of them, that is
    // 2176 bytes with 121 of padding. A longer or unpadded file is described as such but still
    // counts as whole, and does not make the result false.
    const std::size_t records = (std::size_t(size) + 127) / 128;
    if (b.size() % 128 != 0)
      out << "file: complete, but " << b.size()
          << " bytes are no whole number of 128-byte records\n";
    else if (b.size() / 128 > records)
      out << "file: complete, with " << b.size() / 128 - records
          << " records more than the font needs\n";
    else
      out << "file: whole (" << size << " bytes of font, " << b.size() - std::size_t(size)
          << " bytes of padding)\n";
  }
  // The glyphs are described only when header and length agree; otherwise the report ends here and
  // Info returns status 1.
  if (!wrong.empty() || !whole) return false;
  // The file is read once: the bytes above are the font.
  const Font f = ReadSet(b, path);
  DescribeFont(f, out);
  DescribeGlyphs(f, out);
  return true;
}

// The editor's own file takes a separate path, because its raw header is reported even when the
// font cannot be loaded. Other formats go through ReadFont, which throws on a font it cannot read,
// and Run turns that into status 1.
int Info(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.files.size() != 1) throw UsageError{"info takes one FONT"};
  const std::string& path = a.files[0];
  const Format& format = FormatOf(path, a.from);
  if (&format == &kSetFormat) return InfoSet(path, out) ? 0 : 1;
  Report report;
  const Font f = ReadFont(path, format, a.opt, report);
  // The encoding shown is the one the reader settled on, or, if it left none in the report, the
  // one an export of this font would use. Render chooses its encoding the same way.
  out << path << ": " << format.name << " file, as the editor would hold it";
  if (format.names_encoding)
    out << " (read as " << EncodingName(report.encoding.value_or(ExportEncoding(f, a.opt)))
        << ")";
  out << "\n";
  DescribeFont(f, out);
  WarnGrid(f, report);
  // A Descent of -1 means that the baseline is not known, so the line is left out; 0 is a known
  // baseline at the very bottom of the cell.
  if (f.Descent >= 0) out << "baseline: " << f.Descent << " rows above the cell's bottom\n";
  DescribeGlyphs(f, out);
  PrintWarnings(report, err);
  return 0;
}

// Both formats are settled and the output is checked before the font is read, so a mistake about
// OUT shows up before the conversion starts.
int Convert(const Args& a, std::ostream& err) {
  if (a.files.size() != 2) throw UsageError{"convert takes IN and OUT"};
  const Format& in = FormatOf(a.files[0], a.from);
  const Format& to = FormatOf(a.files[1], a.to, false);
  CheckWritable(a.files[1]);
  Report report;
  const Font f = ReadFont(a.files[0], in, a.opt, report);
  if (&to == &kSetFormat) WarnGrid(f, report);
  // A range given applies to reading; the written font is the one read.
  Options write_opt = a.opt;
  // Without this the range would be passed on to WriteFont as well, although `f` has already been
  // cut to it.
  write_opt.range.reset();
  // The codes must be written in the encoding they were read in, so the reader's result replaces
  // even a given --encoding. The test below therefore asks a.opt, which still tells whether the
  // user named one.
  write_opt.encoding = report.encoding;
  // The editor's files hold no encoding: the one its codes were taken in is said, once.
  if (&in == &kSetFormat && to.names_encoding && &to != &kSetFormat && !a.opt.encoding && report.encoding)
    report.warnings.push_back(a.files[0] + ": the editor's font files name no encoding; its codes were taken as " +
                              EncodingName(*report.encoding) + " (--encoding names another)");
  // Writing can add warnings too, so they are printed only afterwards.
  WriteFont(f, a.files[1], to, write_opt, report);
  PrintWarnings(report, err);
  return 0;
}

// The text's codes in the font: the editor's user-font mapping for danish7, else the text
// in the encoding.
std::vector<uint8_t> TextCodes(const std::string& text, Encoding e, Report& report) {
  // Both encodings of the first branch go through code page 865. For danish7 the Danish letters
  // are then moved to the codes where a user font keeps them, such as those of { | } for the small
  // ones.
  std::vector<uint8_t> codes;
  long lost = 0;
  if (e == Encoding::Danish7 || e == Encoding::Cp865) {
    int n = 0;
    const std::string cp = rt::Utf8ToCp865(text, &n);
    lost = n;
    codes.assign(cp.begin(), cp.end());
    if (e == Encoding::Danish7) gfx::MapDanishLetters(codes.data(), codes.size(), 1);
  } else {
    // DecodeUtf8 has to move `i` past the character it reads, as nothing else in the loop does. A
    // character without a code still yields one '?', so the picture keeps one cell for each
    // character.
    std::size_t i = 0;
    while (i < text.size()) {
      const auto code = FromUnicode(e, rt::DecodeUtf8(text, i));
      if (!code) ++lost;
      codes.push_back(uint8_t(code ? *code : '?'));
    }
  }
  if (lost > 0)
    report.warnings.push_back(std::to_string(lost) + " characters of the text have no code in " +
                              EncodingName(e) + " and are drawn as '?'");
  return codes;
}

int Render(const Args& a, std::ostream& err) {
  if (a.files.size() != 3) throw UsageError{"render takes FONT, TEXT and OUT.png"};
  const std::string& text = a.files[1];
  // The width below is worked out from n - 1 cells, so at least one character is needed.
  if (text.empty()) throw UsageError{"render: the text is empty"};
  Report report;
  const Font f = ReadFont(a.files[0], FormatOf(a.files[0], a.from), a.opt, report);
  const std::vector<uint8_t> codes =
      TextCodes(text, report.encoding.value_or(ExportEncoding(f, a.opt)), report);

  // Each glyph paints its whole cell of RowBytes x 8 pixels, padding included, and the next
  // one, Width further on, paints over the padding: the sample window's way.
  const int cell_w = f.RowBytes() * 8;
  const int n = int(codes.size());
  // The last glyph needs its whole cell, the ones before it only their Width. Three glyphs of
  // width 6 have cells of 8 pixels and take 2 x 6 + 8 = 20.
  const long w_px = long(n - 1) * f.Width + cell_w;
  // Checked at the final scale, before the sizes are narrowed to int and the pixel buffers are
  // allocated.
  if (w_px * a.scale > 16384 || long(f.Height) * a.scale > 16384)
    throw UsageError{"render: the picture would be larger than 16384 pixels"};
  const int w = int(w_px), h = f.Height;
  // One byte a pixel, 0 or 1, at the font's own size; the scale is applied later.
  std::vector<uint8_t> bits(std::size_t(w) * std::size_t(h), 0);
  {
    // The font goes into a slot of the font library, whose glyph offsets say which glyph a
    // code draws (the space's, or a blank one, for codes outside the font).
    constexpr int16_t kSlot = 2;
    // `held` lives until the end of this block, and the library's current font points at its data
    // for that long. The state is therefore reset as the last step inside the block and not after
    // it.
    const FontInSlot held(f, kSlot, a.files[0]);
    font::SelectFont(kSlot);
    const font::CurrentFontState& cur = font::CurrentFont();
    for (int i = 0; i < n; ++i) {
      const uint32_t offset = cur.GlyphOffset[codes[std::size_t(i)]];
      // A glyph that would reach past the end of the font's data is left out, and nothing is
      // painted for it.
      if (offset + uint32_t(f.BytesPerChar()) > cur.GlyphBytes) continue;
      const uint8_t* g = cur.Glyphs + offset;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < cell_w; ++x) {
          const bool on = (g[y * f.RowBytes() + x / 8] & machine::PixelBit(x)) != 0;
          // Clear pixels are written as well as set ones, which is what wipes out the padding of
          // the glyph before. At width 6 the first glyph fills columns 0..7 and the second 6..13.
          // The last one ends exactly at column w - 1, so the index stays inside `bits`.
          bits[std::size_t(y) * std::size_t(w) + std::size_t(i * f.Width + x)] = on;
        }
    }
    font::CurrentFont() = font::CurrentFontState{};  // it pointed into the slot's block
  }

  constexpr uint8_t kLit = 0xE0, kGround = 0x20;  // as the editor's window shows pixels
  const int sw = w * a.scale, sh = h * a.scale;
  // Each font pixel becomes a block of scale x scale: dividing by a scale of 3 sends screen
  // columns 3, 4 and 5 all to font column 1.
  std::vector<uint8_t> px(std::size_t(sw) * std::size_t(sh));
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      px[std::size_t(y) * std::size_t(sw) + std::size_t(x)] =
          bits[std::size_t(y / a.scale) * std::size_t(w) + std::size_t(x / a.scale)] ? kLit
                                                                                      : kGround;
  // The picture is encoded in full before the output is touched. The name's extension is not
  // looked at: the file is a PNG whatever it is called.
  const std::vector<uint8_t> png = EncodePng(sw, sh, px);
  WriteFileBytes(a.files[2], std::string(png.begin(), png.end()));
  PrintWarnings(report, err);
  return 0;
}

// Exactly Width characters, so padding bits do not show, and two glyphs that differ only there
// count as equal in Diff.
std::string Row(const Font& f, int code, int y) {
  std::string s;
  for (int x = 0; x < f.Width; ++x) s += f.Pixel(code, x, y) ? '#' : '.';
  return s;
}

int Diff(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.files.size() != 2) throw UsageError{"diff takes two fonts"};
  // Standard input can be read only once, so the second font would find nothing left.
  if (a.files[0] == "-" && a.files[1] == "-")
    throw UsageError{"diff: standard input can be only one of the two fonts"};
  // Both fonts share one report, so their warnings come out together, ahead of the listing.
  Report report;
  const Font fa = ReadFont(a.files[0], FormatOf(a.files[0], a.from), a.opt, report);
  const Font fb = ReadFont(a.files[1], FormatOf(a.files[1], a.from), a.opt, report);
  PrintWarnings(report, err);
  bool differ = false;
  if (fa.Width != fb.Width || fa.Height != fb.Height) {
    out << "cell: " << fa.Width << " x " << fa.Height << " in " << a.files[0] << ", "
        << fb.Width << " x " << fb.Height << " in " << a.files[1] << "\n";
    differ = true;
  }
  // The range spans both fonts and may contain codes that neither holds: with 32..63 and 128..159
  // the codes 64..127 are passed over in the loop.
  const int lo = std::min(fa.First, fb.First), hi = std::max(fa.Last, fb.Last);
  // The left column is at least 4 characters wide, also for a very narrow font, so that the right
  // one stands clear of it.
  const int wa = std::max(fa.Width, 4);
  long count = 0;
  for (int code = lo; code <= hi; ++code) {
    const bool in_a = fa.Holds(code), in_b = fb.Holds(code);
    if (!in_a && !in_b) continue;
    // Cells of different size make all codes differ, even where the set pixels agree. Only with
    // equal cells are rows compared, and the loop stops at the first pair that differs.
    bool same = in_a && in_b && fa.Width == fb.Width && fa.Height == fb.Height;
    for (int y = 0; same && y < fa.Height; ++y) same = Row(fa, code, y) == Row(fb, code, y);
    if (same) continue;
    differ = true;
    ++count;
    out << "code " << Hex2(code);
    if (!in_a) out << ": only in " << a.files[1];
    if (!in_b) out << ": only in " << a.files[0];
    out << "\n";
    const int rows = std::max(in_a ? fa.Height : 0, in_b ? fb.Height : 0);
    for (int y = 0; y < rows; ++y) {
      // Past the end of a font's cell, or for a code it lacks, its side is empty. The left side is
      // filled with blanks to keep the columns straight; as `wa` is no less than the width, no row
      // is cut. The mark below compares only the first Width characters, so that this filling does
      // not count as a difference.
      std::string left = in_a && y < fa.Height ? Row(fa, code, y) : "";
      left.resize(std::size_t(wa), ' ');
      std::string right = in_b && y < fb.Height ? Row(fb, code, y) : "";
      out << "  " << left << "   " << right;
      // Mark the rows that differ.
      out << (in_a && in_b && left.substr(0, std::size_t(fa.Width)) != right ? "   <" : "")
          << "\n";
    }
  }
  // Codes held by only one of the fonts are counted too.
  if (differ) out << count << (count == 1 ? " code differs\n" : " codes differ\n");
  return differ ? 1 : 0;
}

// Convert and Render are not handed `out`: their result goes to the file named, and convert's OUT
// may itself be standard output, where other text would spoil the font.
int Dispatch(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.command == "info") return Info(a, out, err);
  if (a.command == "convert") return Convert(a, err);
  if (a.command == "render") return Render(a, err);
  if (a.command == "diff") return Diff(a, out, err);
  throw UsageError{"unknown command \"" + a.command + "\""};
}

}  // namespace

// The one place where outcomes become exit statuses: the commands return 0 or 1 or throw, and
// nothing derived from std::exception gets past here. The specific clauses must stand before
// std::exception, or a derived type would be caught by the general one.
int Run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  try {
    const Args a = Parse(argv);
    if (a.version) {
      // FONTEDIT_VERSION must be defined as a string literal, since it is joined to the texts on
      // both sides of it when compiled.
      out << "fontedit-font " FONTEDIT_VERSION "\n";
      return 0;
    }
    if (a.help) {
      // An empty or unknown command is not in kHelp and gets the general usage, so "--help" alone
      // works and returns 0. Leaving out the command without asking for help is a mistake instead:
      // the same text goes to the error stream, with status 2.
      const auto it = kHelp.find(a.command);
      out << (it != kHelp.end() ? it->second : Usage());
      return 0;
    }
    if (a.command.empty()) {
      err << Usage();
      return 2;
    }
    return Dispatch(a, out, err);
  } catch (const UsageError& e) {
    err << "fontedit-font: " << e.what << "\n(fontedit-font --help for the usage)\n";
    return 2;
  } catch (const Error& e) {
    err << "fontedit-font: " << e.what() << "\n";
    return 1;
  } catch (const rt::ProgramEnd& e) {
    err << "fontedit-font: the font library stopped (code " << e.code << ")\n";
    return 1;
  } catch (const std::exception& e) {
    err << "fontedit-font: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace fontedit_font
