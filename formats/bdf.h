// Adobe BDF 2.1.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "formats/convert.h"
#include "formats/format.h"

namespace formats {

// `name` is the file name for messages. With the options of a conversion, the bitmaps of the
// glyphs it cannot keep (MayKeep) are not decoded: such glyphs come without bits.
SourceFont ReadBdf(std::string_view text, const std::string& name,
                   const Options* opt = nullptr);
// `descent`: the rows of the cell below the baseline. The encoding is recorded in the property
// FONTEDIT_ENCODING, which the reader takes as the font's own.
std::string WriteBdf(const Font& f, Encoding e, int descent, const std::string& font_name,
                     Report& report);

// What the X11 formats (BDF, PCF) say of a font: the glyphs written, the XLFD name, the character
// set and the properties, in their order.
struct X11Property {
  std::string name;
  std::string text;
  long number = 0;
  bool is_string = true;
};
struct X11Font {
  std::vector<int> codes;
  Encoding encoding{};
  std::pair<std::string, std::string> charset;  // CHARSET_REGISTRY, CHARSET_ENCODING
  std::string xlfd;
  std::vector<X11Property> properties;
  int pixel_size = 0;
  int descent = 0;
  // SWIDTH: the advance in 1/1000 of the pixel size at 75 dpi.
  long Swidth(int advance) const;
  // A glyph's box's lower left corner: x right of the origin, y up from the baseline.
  struct Box {
    int left, bottom;
  };
  Box BoxOf(const Font& f, int code) const;
  // The code's ENCODING: its code point, its own code under a set not known, none for a code
  // without a character.
  std::optional<long> EncodingOf(int code) const;
};
// `unencoded`: the codes without a character are written (BDF: ENCODING -1 CODE), else left
// out; warns of them.
X11Font PlanX11Font(const Font& f, Encoding e, int descent, const std::string& font_name,
                    bool unencoded, Report& report);

// BDF, as one row of the table of formats.
extern const Format kBdfFormat;

}  // namespace formats
