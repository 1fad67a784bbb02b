// A font opened whole, edited a page at a time (pages.h).
#include "app/pages.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/recovery.h"
#include "app/state.h"
#include "formats/files.h"
#include "formats/formats.h"
#include "formats/gzip.h"
#include "formats/raw.h"
#include "formats/splice.h"
#include "formats/winfnt.h"
#include "runtime/cp865.h"
#include "runtime/heap.h"
#include "runtime/hostfile.h"

namespace app {
namespace {

using formats::SourceGlyph;

constexpr int kPageCodes = 256;
constexpr int kCharPx = 8;
constexpr int kLineGap = 3;
constexpr int kLinePx = kCharPx + 1;
// More pages than this are listed by their numbers alone, several a line.
constexpr std::size_t kNamedPages = 16;

constexpr uint8_t kButtonBack = 0x20;
constexpr uint8_t kCurrentBack = 0x60;
constexpr uint8_t kButtonInk = 0xE0;
constexpr uint8_t kFrameInk = 0xA0;

// A page as it is in slot 1: its codes, its cell against the glyphs' origin, the bytes it was
// opened with and those its source glyphs make.
struct Page {
  long first_code = -1;  // P * 256; -1: none open
  int lo = 0, hi = -1;   // the codes of the page slot 1 holds, from first_code
  int x0 = 0, y1 = 0;    // the cell's left edge and top against the origin
  int width = 0, height = 0;
  std::vector<uint8_t> opened;   // slot 1's glyph bytes as the page was opened
  std::vector<uint8_t> source;   // the same from the glyphs as read (empty: another shape)
  std::set<std::size_t> glyphs;  // the glyphs the page shows
};

// The undo history of a page, kept while others are open.
struct KeptHistory {
  int width = 0, height = 0, lo = 0, hi = -1;
  UndoHistory history;
};

struct Whole {
  bool open = false;
  std::string path;       // host path
  std::string full_path;  // the same from the root, for a recovery copy read in another folder
  // The file as it was read or last written back: what a recovery copy's edits apply to.
  std::size_t file_bytes = 0;
  uint64_t file_hash = 0;
  std::string file_name;  // UTF-8, without the folder
  const formats::Format* format = nullptr;
  bool gzipped = false;
  bool unicode = false;                 // codes are code points; else the font's 8-bit codes
  std::vector<uint8_t> bytes;           // the file as read (gunzipped)
  std::optional<formats::Font> direct;  // a format read as one cell of codes
  std::optional<formats::Encoding> encoding;
  std::vector<SourceGlyph> glyphs;  // as read
  std::map<std::size_t, SourceGlyph> edited;
  std::map<long, std::size_t> by_code;  // the first glyph of each code
  // The file was found changed by another since it was read or written back, and the user told
  // so: the next write-back writes over it.
  bool overwrite_changed = false;
  std::map<long, int> pages;            // page start -> glyphs
  Page page;
  std::map<long, KeptHistory> histories;
  // The recovery copy's .set of each page left with edits, with the edits it was made of: made
  // again only when they change.
  struct PageSet {
    std::map<std::size_t, SourceGlyph> edits;
    std::vector<uint8_t> bytes;
  };
  std::map<long, PageSet> copy_pages;
  // The button pressed, done after the menus' run.
  std::string picked;
  std::vector<machine::PanelButton> buttons;
};

Whole g_whole;
Whole g_pending;
Whole g_held;  // read for a drop whose answer is awaited (HoldWholeFont)
bool g_opening_page = false;

std::string Hex(long v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*lX", digits, v);
  return buf;
}

// The name of a page's button: "page-0400", hex in lower case as a key script writes it.
std::string PageButton(long first_code) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "page-%04lx", first_code);
  return buf;
}

std::string PageName(long first_code) {
  return g_whole.unicode ? "U+" + Hex(first_code, 4) : "0-255";
}

using Edits = std::map<std::size_t, SourceGlyph>;

// Glyph i with the edits given (none: as read).
const SourceGlyph& Current(const Whole& w, const Edits* edits, std::size_t i) {
  if (edits == nullptr) return w.glyphs[i];
  const auto it = edits->find(i);
  return it != edits->end() ? it->second : w.glyphs[i];
}

// FNV-1a, 64 bits: tells a file from the one a recovery copy was made against.
uint64_t HashOf(std::span<const uint8_t> bytes) {
  uint64_t h = 0xCBF29CE484222325u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3u;
  return h;
}

// After a write-back: the file's size and hash as it is now on disk (0, 0 when it cannot be
// read, which no copy matches), and the glyphs as read are others.
void NoteWrittenBack(Whole& w) {
  w.copy_pages.clear();
  std::vector<uint8_t> raw;
  w.file_bytes = 0;
  w.file_hash = 0;
  if (!rt::ReadHostFile(w.path, w.format->max_input_bytes, raw).ok) return;
  w.file_bytes = raw.size();
  w.file_hash = HashOf(raw);
}

// The glyphs and codes of what the reader gave.
void Index(Whole& w, formats::Decoded d) {
  w.glyphs.clear();
  w.by_code.clear();
  w.pages.clear();
  if (d.font) {
    const formats::Font& f = *d.font;
    const int bottom = f.Descent > 0 ? -f.Descent : 0;
    for (int c = f.First; c <= f.Last; ++c) {
      SourceGlyph g;
      g.code = c;
      g.width = f.Width;
      g.height = f.Height;
      g.bottom = bottom;
      g.advance = f.Width;
      g.bits = formats::CleanGlyph(f, c);
      w.glyphs.push_back(std::move(g));
    }
    w.direct = std::move(d.font);
    w.unicode = false;
  } else {
    w.glyphs = std::move(d.source.glyphs);
    w.unicode = std::any_of(w.glyphs.begin(), w.glyphs.end(),
                            [](const SourceGlyph& g) { return !g.chars.empty(); });
    w.direct.reset();
  }
  for (std::size_t i = 0; i < w.glyphs.size(); ++i) {
    const SourceGlyph& g = w.glyphs[i];
    if (w.unicode) {
      for (char32_t c : g.chars) w.by_code.emplace(long(c), i);
    } else {
      if (g.code >= 0 && g.code <= 255) w.by_code.emplace(g.code, i);
      for (int c : g.more_codes)
        if (c >= 0 && c <= 255) w.by_code.emplace(c, i);
    }
  }
  for (const auto& [code, i] : w.by_code) ++w.pages[code / kPageCodes * kPageCodes];
}

// Reads the file whole; throws formats::Error.
Whole Read(const std::string& path) {
  Whole w;
  w.path = path;
  w.file_name = std::filesystem::path(path).filename().string();
  w.format = formats::FormatFromPath(path);
  if (w.format == nullptr) w.format = formats::FormatFromContent(path);
  if (w.format == nullptr)
    throw formats::Error(path, -1, "neither its name nor its first bytes say its format");
  std::vector<uint8_t> raw = formats::ReadFileBytes(path, w.format->max_input_bytes);
  w.file_bytes = raw.size();
  w.file_hash = HashOf(raw);
  std::error_code ignored;
  w.full_path = std::filesystem::absolute(path, ignored).lexically_normal().string();
  if (w.full_path.empty()) w.full_path = path;
  w.gzipped = formats::IsGzip(raw);
  w.bytes = w.gzipped ? formats::Gunzip(raw, w.format->max_input_bytes, path) : std::move(raw);
  std::vector<uint8_t> copy = w.bytes;
  formats::Options opt;
  formats::Report report;
  formats::Decoded d = w.format->read(formats::ReadRequest{path, copy, w.gzipped, opt, report});
  if (d.font) {
    w.encoding = formats::DefaultEncodingFor(d.font->First, d.font->Last);
  } else {
    w.encoding = formats::ImportEncoding(d.source, opt);
  }
  Index(w, std::move(d));
  if (w.by_code.empty()) throw formats::Error(path, -1, "the font has no glyph at any code");
  w.open = true;
  return w;
}

// The page's cell and glyph bytes; the reason (Danish) it cannot be held, or "".
std::string Build(const Whole& w, long first_code, const Edits* edits, Page& p,
                  formats::Font& font) {
  p = Page{};
  p.first_code = first_code;
  int lo = -1, hi = -1;
  long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any_raster = false;
  for (auto it = w.by_code.lower_bound(first_code);
       it != w.by_code.end() && it->first < first_code + kPageCodes; ++it) {
    const int c = int(it->first - first_code);
    if (lo < 0) lo = c;
    hi = c;
    p.glyphs.insert(it->second);
    const SourceGlyph& g = Current(w, edits, it->second);
    x1 = std::max<long>(x1, g.advance);
    if (g.width <= 0 || g.height <= 0) continue;
    if (!any_raster) y0 = g.bottom, y1 = long(g.bottom) + g.height;
    any_raster = true;
    x0 = std::min<long>(x0, g.left);
    x1 = std::max<long>(x1, long(g.left) + g.width);
    y0 = std::min<long>(y0, g.bottom);
    y1 = std::max<long>(y1, long(g.bottom) + g.height);
  }
  const std::string name = "Siden " + PageName(first_code);
  if (lo < 0) return name + " har ingen tegn";
  if (!any_raster) y0 = 0, y1 = 1;
  if (x1 <= x0) x1 = x0 + 1;
  const long width = x1 - x0, height = y1 - y0;
  if (width > kGridSize || height > kGridSize)
    return name + " kan ikke åbnes: dens tegn fylder " + std::to_string(width) + " x " +
           std::to_string(height) + " punkter, højst " + std::to_string(kGridSize) + " x " +
           std::to_string(kGridSize) + " kan redigeres";
  const long bytes = 7 + long(hi - lo + 1) * machine::RowBytesFor(int(width)) * height;
  if (bytes > 32767)
    return name + " kan ikke åbnes: " + std::to_string(hi - lo + 1) + " tegn på " +
           std::to_string(width) + " x " + std::to_string(height) +
           " punkter fylder mere end en font kan rumme (32767 bytes)";
  p.lo = lo;
  p.hi = hi;
  p.x0 = int(x0);
  p.y1 = int(y1);
  p.width = int(width);
  p.height = int(height);
  font = formats::MakeFont(p.width, p.height, lo, hi);
  for (int c = lo; c <= hi; ++c) {
    const auto it = w.by_code.find(first_code + c);
    if (it == w.by_code.end()) continue;
    const SourceGlyph& g = Current(w, edits, it->second);
    const int dx = g.left - p.x0, dy = p.y1 - (g.bottom + g.height);
    for (int y = 0; y < g.RowsHeld(); ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.Pixel(x, y)) font.SetPixel(c, dx + x, dy + y, true);
  }
  return "";
}

const uint8_t* SlotGlyph(int code) {
  const font::FontEntry& f = font::Slot(kEditSlot);
  return f.Glyphs + std::size_t(code - f.FirstChar) * f.BytesPerChar;
}

bool SlotIsPage(const Page& p) {
  const font::FontEntry& f = font::Slot(kEditSlot);
  return p.first_code >= 0 && f.Glyphs != nullptr && f.FirstChar == p.lo && f.LastChar == p.hi &&
         f.Width == p.width && f.Height == p.height;
}

// The glyph as the page's cell shows it for code c: the source glyph's box, grown to take in
// the pixels set outside it (the box as read: an edit undone gives the glyph back as it was);
// its origin and advance kept.
SourceGlyph FromCell(const Page& p, const SourceGlyph& was, int c) {
  const int rb = machine::RowBytesFor(p.width);
  const uint8_t* cell = SlotGlyph(c);
  auto on = [&](int x, int y) {
    return (cell[std::size_t(y) * std::size_t(rb) + std::size_t(x / 8)] & machine::PixelBit(x)) !=
           0;
  };
  bool has_box = was.width > 0 && was.height > 0;
  int left = was.left, right = was.left + was.width, bottom = was.bottom,
      top = was.bottom + was.height;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!on(x, y)) continue;
      const int ox = p.x0 + x, oy = p.y1 - 1 - y;  // the pixel's place against the origin
      if (!has_box) {
        left = ox, right = ox + 1, bottom = oy, top = oy + 1;
        has_box = true;
      }
      left = std::min(left, ox);
      right = std::max(right, ox + 1);
      bottom = std::min(bottom, oy);
      top = std::max(top, oy + 1);
    }
  SourceGlyph g;
  g.chars = was.chars;
  g.code = was.code;
  g.more_codes = was.more_codes;
  g.advance = was.advance;
  g.left = has_box ? left : was.left;
  g.bottom = has_box ? bottom : was.bottom;
  g.width = has_box ? right - left : 0;
  g.height = has_box ? top - bottom : 0;
  g.bits.assign(std::size_t(g.RowBytes()) * std::size_t(g.height), 0);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const int cx = g.left + x - p.x0, cy = p.y1 - (g.bottom + g.height) + y;
      if (cx >= 0 && cy >= 0 && cx < p.width && cy < p.height && on(cx, cy)) g.SetPixel(x, y, true);
    }
  return g;
}

bool SameGlyph(const SourceGlyph& a, const SourceGlyph& b) {
  if (a.width != b.width || a.height != b.height || a.left != b.left || a.bottom != b.bottom)
    return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// The edits of the whole font with the current page's changes in them: each code whose bytes
// differ from those the page was opened with becomes its glyph's edit (a glyph back as read is
// none). Slot 1 and the whole font are left as they are.
Edits CurrentEdits() {
  const Whole& w = g_whole;
  const Page& p = w.page;
  Edits edits = w.edited;
  if (!SlotIsPage(p)) return edits;
  const std::size_t bpc = font::Slot(kEditSlot).BytesPerChar;
  for (int c = p.lo; c <= p.hi; ++c) {
    const std::size_t at = std::size_t(c - p.lo) * bpc;
    if (std::equal(SlotGlyph(c), SlotGlyph(c) + bpc, p.opened.begin() + std::ptrdiff_t(at)))
      continue;
    const auto it = w.by_code.find(p.first_code + c);
    if (it == w.by_code.end()) continue;  // no glyph of the file stands there
    const std::size_t i = it->second;
    SourceGlyph g = FromCell(p, w.glyphs[i], c);
    if (SameGlyph(g, w.glyphs[i])) {
      edits.erase(i);
    } else {
      edits[i] = std::move(g);
    }
  }
  return edits;
}

// The current page's changes into the whole font.
void Fold() {
  Whole& w = g_whole;
  if (!SlotIsPage(w.page)) return;
  w.edited = CurrentEdits();
  const font::FontEntry& f = font::Slot(kEditSlot);
  w.page.opened.assign(f.Glyphs, f.Glyphs + GlyphDataBytes(f));
}

// Codes of the page that hold no glyph of the file and were drawn on: they cannot be written.
int DrawnWithoutGlyph() {
  const Whole& w = g_whole;
  const Page& p = w.page;
  if (!SlotIsPage(p)) return 0;
  const font::FontEntry& f = font::Slot(kEditSlot);
  int n = 0;
  for (int c = p.lo; c <= p.hi; ++c) {
    if (w.by_code.count(p.first_code + c) != 0) continue;
    if (std::any_of(SlotGlyph(c), SlotGlyph(c) + f.BytesPerChar, [](uint8_t b) { return b != 0; }))
      ++n;
  }
  return n;
}

std::string FontNameFor(const Whole& w, long first_code) {
  std::string stem = std::filesystem::path(w.file_name).stem().string();
  if (w.gzipped) stem = std::filesystem::path(stem).stem().string();
  std::string name = stem + (w.unicode ? "-U" + Hex(first_code, 4) : "-side");
  std::string cp = rt::Utf8ToCp865(name);
  // A name the font file layer takes: no '.', so ".set" is added, and at most 60 characters.
  std::replace(cp.begin(), cp.end(), '.', '_');
  if (cp.size() > 60) cp.resize(60);
  return cp;
}

// Opens the page. `keep_left`: the font slot 1 held before, when it is no page of this whole font,
// is kept as a recovery copy first (a caller that kept it already says false).
bool Install(long first_code, bool keep_left = true) {
  Whole& w = g_whole;
  // The current page's changes first: the page opened may show the same glyphs.
  Fold();
  Page p;
  formats::Font font;
  if (const std::string why = Build(w, first_code, &w.edited, p, font); !why.empty()) {
    SetFileStatus(why);
    UpdateHostWindow();
    return false;
  }
  const auto bpc = uint8_t(font.BytesPerChar());
  const auto size = int16_t(7 + font.Count() * bpc);
  uint16_t block_size = 0;
  uint8_t* block = font::AllocateGlyphBlock(size, bpc, block_size, /*may_fail=*/true,
                                            font::NeedsBlankGlyph(uint8_t(p.lo), uint8_t(p.hi)));
  // Room for the windows of the page's size too, as "ny Font" asks: else the page stays shut.
  if (block != nullptr) {
    const font::FontEntry& old = font::Slot(kEditSlot);
    const int32_t freed = (old.Glyphs != nullptr ? old.BlockSize : 0) + HeldFontWindowBytes();
    int32_t sample = 0;
    const int32_t need = FontWindowBytes(int16_t(p.width), int16_t(p.height), sample) + sample + 16;
    if (int64_t(rt::MemAvail()) + freed < need) {
      font::FontEntry unused;
      unused.Glyphs = block;
      unused.BlockSize = block_size;
      font::ReleaseGlyphBlock(unused);
      block = nullptr;
    }
  }
  if (block == nullptr) {
    SetFileStatus("Ikke plads til siden " + PageName(first_code));
    UpdateHostWindow();
    return false;
  }
  std::copy(font.Glyphs.begin(), font.Glyphs.end(), block);
  // A page left: its history kept, its changes folded into the whole font, whose one recovery
  // copy goes on. Another font left (the start-up font): its copy kept.
  if (SlotIsPage(w.page)) {
    KeptHistory& kept = w.histories[w.page.first_code];
    kept = {w.page.width, w.page.height, w.page.lo, w.page.hi, Editor().History};
  } else if (keep_left) {
    KeepBeforeReplacing("Side");
  }
  EditorState& e = Editor();
  font::FontEntry& slot = font::Slot(kEditSlot);
  font::ReleaseGlyphBlock(slot);
  slot.Width = uint8_t(p.width);
  slot.Height = uint8_t(p.height);
  slot.FirstChar = uint8_t(p.lo);
  slot.LastChar = uint8_t(p.hi);
  slot.BytesPerChar = bpc;
  slot.Size = size;
  slot.Glyphs = block;
  slot.BlockSize = block_size;
  e.FontName = FontNameFor(w, first_code);
  e.LoadedName = e.FontName;
  p.opened = font.Glyphs;
  // What "unsaved" is measured against: the page as read, when the changes kept the shape.
  Page as_read;
  formats::Font read_font;
  if (Build(w, first_code, nullptr, as_read, read_font).empty() && as_read.width == p.width &&
      as_read.height == p.height && as_read.lo == p.lo && as_read.hi == p.hi)
    p.source = read_font.Glyphs;
  w.page = p;
  g_opening_page = true;
  OpenFont(false);
  g_opening_page = false;
  if (!w.page.source.empty()) e.Baseline.Glyphs = w.page.source;
  const auto h = w.histories.find(first_code);
  if (h != w.histories.end() && h->second.width == p.width && h->second.height == p.height &&
      h->second.lo == p.lo && h->second.hi == p.hi)
    e.History = h->second.history;
  UpdateHostWindow();
  return true;
}

std::string BlockNames(long first_code) {
  std::string names;
  for (std::size_t b = 0; b < kUnicodeBlockCount; ++b) {
    const UnicodeBlock& u = kUnicodeBlocks[b];
    if (long(u.last) < first_code || long(u.first) >= first_code + kPageCodes) continue;
    // Only the blocks that hold glyphs of the font.
    const auto it = g_whole.by_code.lower_bound(long(u.first));
    if (it == g_whole.by_code.end() || it->first > long(u.last)) continue;
    if (!names.empty()) names += ", ";
    names += u.name;
  }
  return names;
}

void Button(machine::PanelPicture& p, int x, int y, int w, int h, uint8_t back) {
  PanelFill(p, x, y, w, h, back);
  PanelFill(p, x, y, w, 1, kFrameInk);
  PanelFill(p, x, y + h - 1, w, 1, kFrameInk);
  PanelFill(p, x, y, 1, h, kFrameInk);
  PanelFill(p, x + w - 1, y, 1, h, kFrameInk);
}

void Text(machine::PanelPicture& p, int x, int y, const std::string& cp865) {
  for (std::size_t c = 0; c < cp865.size(); ++c)
    PanelChar(p, x + int(c) * kCharPx, y, uint8_t(cp865[c]), kButtonInk);
}

// ---- The whole font's recovery copy ----
//
// Lines of ASCII, each "KEY: VALUE":
//   fontedit: hel font 1
//   kilde: HEX          the source's path from the root (UTF-8, in hex: a path may hold anything)
//   format: NAME        its format, as the formats library names it
//   bytes: N            the file's size and FNV-1a hash as read or last written back
//   fnv: HEX
//   side: N             the first code of the page open
//   glyf: I CODE CHARS LEFT BOTTOM WIDTH HEIGHT ADVANCE BITS
//                       an edited glyph: its index among the glyphs read, its code and characters
//                       (hex, comma-separated, "-" for none) as read, its edit's box, advance and
//                       rows (hex, "-" for none)
//   sidefont: FIRST NAME BYTES
//                       each page that holds an edit, and the page open, as the .set "Gem font"
//                       would write for it (NAME and BYTES in hex): what is left when the source
//                       is gone or changed
//   slut
// The edits are matched to the source by index, and only while the file's size and hash, and each
// glyph's code and characters, are what the copy says.

constexpr std::string_view kCopyMagic = "fontedit: hel font 1";

std::string HexBytes(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  if (bytes.empty()) return "-";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool UnhexBytes(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  if (text == "-") return true;
  if (text.empty() || text.size() % 2 != 0) return false;
  out.reserve(text.size() / 2);
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi << 4 | lo));
  }
  return true;
}

template <typename T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::string CharsText(const SourceGlyph& g) {
  if (g.chars.empty()) return "-";
  std::string out;
  for (char32_t c : g.chars) {
    if (!out.empty()) out += ',';
    out += Hex(long(c), 1);
  }
  return out;
}

// The pages that show glyph i.
std::set<long> PagesOf(const Whole& w, std::size_t i) {
  std::set<long> pages;
  const SourceGlyph& g = w.glyphs[i];
  std::vector<long> codes;
  if (w.unicode) {
    for (char32_t c : g.chars) codes.push_back(long(c));
  } else {
    codes.push_back(g.code);
    for (int c : g.more_codes) codes.push_back(c);
  }
  for (long c : codes) {
    const auto it = w.by_code.find(c);
    if (it != w.by_code.end() && it->second == i) pages.insert(c / kPageCodes * kPageCodes);
  }
  return pages;
}

bool SameEdits(const Edits& a, const Edits& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.first == y.first && x.second.advance == y.second.advance &&
           SameGlyph(x.second, y.second);
  });
}

// The .set bytes of a page with the edits given; empty when it cannot be held.
std::vector<uint8_t> PageSetBytes(const Whole& w, long first_code, const Edits& edits) {
  Page p;
  formats::Font f;
  if (!Build(w, first_code, &edits, p, f).empty()) return {};
  font::FontFileHeader h;
  h.Size = int16_t(7 + f.Count() * f.BytesPerChar());
  h.Count = uint8_t(p.hi - p.lo);
  h.FirstChar = uint8_t(p.lo);
  h.Width = uint8_t(p.width);
  h.Height = uint8_t(p.height);
  h.BytesPerChar = uint8_t(f.BytesPerChar());
  return font::SerialiseFontFile(h, f.Glyphs);
}

struct ParsedCopy {
  std::string source;  // host path
  std::string format;
  std::size_t file_bytes = 0;
  uint64_t file_hash = 0;
  long page = -1;
  struct Edit {
    std::size_t index = 0;
    int code = -1;
    std::vector<char32_t> chars;
    SourceGlyph glyph;
  };
  std::vector<Edit> edits;
  std::vector<PageCopy> pages;
};

// The copy's lines read; false when it is damaged or cut short.
bool ParseCopy(std::span<const uint8_t> bytes, ParsedCopy& c) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t at = 0;
  bool first = true, ended = false;
  while (at < text.size() && !ended) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kCopyMagic) return false;
      first = false;
      continue;
    }
    if (line == "slut") {
      ended = true;
      continue;
    }
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, colon), value = line.substr(colon + 2);
    const std::vector<std::string_view> v = Words(value);
    std::vector<uint8_t> raw;
    if (key == "kilde") {
      if (!UnhexBytes(value, raw) || raw.empty()) return false;
      c.source.assign(raw.begin(), raw.end());
    } else if (key == "format") {
      c.format = std::string(value);
    } else if (key == "bytes") {
      if (!ParseNumber(value, c.file_bytes)) return false;
    } else if (key == "fnv") {
      if (!ParseNumber(value, c.file_hash, 16)) return false;
    } else if (key == "side") {
      if (!ParseNumber(value, c.page) || c.page < 0 || c.page % kPageCodes != 0) return false;
    } else if (key == "glyf") {
      if (v.size() != 9) return false;
      ParsedCopy::Edit e;
      SourceGlyph& g = e.glyph;
      if (!ParseNumber(v[0], e.index) || !ParseNumber(v[1], e.code) || !ParseNumber(v[3], g.left) ||
          !ParseNumber(v[4], g.bottom) || !ParseNumber(v[5], g.width) ||
          !ParseNumber(v[6], g.height) || !ParseNumber(v[7], g.advance))
        return false;
      if (v[2] != "-") {
        std::size_t from = 0;
        while (from <= v[2].size()) {
          const std::size_t comma = std::min(v[2].find(',', from), v[2].size());
          uint32_t ch = 0;
          if (!ParseNumber(v[2].substr(from, comma - from), ch, 16) || ch > 0x10FFFF) return false;
          e.chars.push_back(char32_t(ch));
          from = comma + 1;
        }
      }
      // An edit comes from a page's cell: never larger than the grid's.
      if (g.width < 0 || g.height < 0 || g.width > 4 * kGridSize || g.height > 4 * kGridSize ||
          !UnhexBytes(v[8], g.bits) ||
          g.bits.size() != std::size_t(g.RowBytes()) * std::size_t(g.height))
        return false;
      c.edits.push_back(std::move(e));
    } else if (key == "sidefont") {
      PageCopy p;
      if (v.size() != 3 || !ParseNumber(v[0], p.first_code) || !UnhexBytes(v[1], raw) ||
          !UnhexBytes(v[2], p.set_bytes))
        return false;
      p.name.assign(raw.begin(), raw.end());
      const font::ParsedFontFile f = font::ParseFontFile(p.set_bytes);
      if (f.Fault != font::FontFileFault::None || p.name.empty()) return false;
      c.pages.push_back(std::move(p));
    }
    // Other keys are passed over: a later copy may say more.
  }
  return ended && !c.source.empty() && !c.format.empty() && c.page >= 0;
}

}  // namespace

bool SetWholeFont(const std::string& host_path, std::string& error) {
  try {
    g_pending = Read(host_path);
    return true;
  } catch (const formats::Error& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = host_path + ": " + e.what();
  }
  g_pending = Whole{};
  return false;
}

void OpenWholeFontAtStart() {
  // The font slot 1 holds keeps its unsaved changes first, as before "Hent font": nothing at the
  // start, but a font opened whole later in the run replaces another font, or another whole
  // font with edits on pages not shown.
  if (g_pending.open) KeepBeforeReplacing("Hent font");
  Whole before = std::move(g_whole);
  g_whole = std::move(g_pending);
  g_pending = Whole{};
  if (!g_whole.open) return;
  std::string first_reason;
  for (const auto& [start, count] : g_whole.pages) {
    Page p;
    formats::Font f;
    const std::string why = Build(g_whole, start, &g_whole.edited, p, f);
    if (why.empty()) {
      if (Install(start, /*keep_left=*/false)) return;
      break;
    }
    if (first_reason.empty()) first_reason = why;
  }
  // No page opened: slot 1 keeps its font, and a whole font it was a page of stays with it.
  if (before.open) g_whole = std::move(before);
  ReplacementFailed();
  SetFileStatus(first_reason.empty() ? "Ingen side kan åbnes" : first_reason);
  UpdateHostWindow();
}

bool HoldWholeFont(const std::string& host_path, std::string& why) {
  why.clear();
  try {
    g_held = Read(host_path);
  } catch (const std::exception&) {
    g_held = Whole{};
    return false;
  }
  for (const auto& [start, count] : g_held.pages) {
    Page p;
    formats::Font f;
    const std::string reason = Build(g_held, start, &g_held.edited, p, f);
    if (reason.empty()) return true;
    if (why.empty()) why = reason;
  }
  g_held = Whole{};
  if (why.empty()) why = "Ingen side kan åbnes";
  return false;
}

void OpenHeldWholeFont() {
  g_pending = std::exchange(g_held, Whole{});
}

void ForgetHeldWholeFont() {
  g_held = Whole{};
}

bool TakeDroppedWholeFont(const std::string& host_path) {
  return g_pending.open && g_pending.path == host_path;
}

bool WholeFontOpen() {
  return g_whole.open && SlotIsPage(g_whole.page);
}

void NoteSlotReplaced() {
  if (g_opening_page) return;
  g_whole = Whole{};
}

std::string WholeFontTitle() {
  if (!WholeFontOpen()) return "";
  if (!g_whole.unicode) return g_whole.file_name;
  return g_whole.file_name + ", " + PageName(g_whole.page.first_code);
}

bool WholeFontUnwritten() {
  const Whole& w = g_whole;
  if (!WholeFontOpen()) return false;
  for (const auto& [i, g] : w.edited)
    if (w.page.glyphs.count(i) == 0) return true;
  const font::FontEntry& f = font::Slot(kEditSlot);
  const std::vector<uint8_t>& against = w.page.source.empty() ? w.page.opened : w.page.source;
  const std::size_t n = GlyphDataBytes(f);
  if (w.page.source.empty()) {
    // Another shape than as read: the page's glyphs edited before, or changed since.
    for (std::size_t i : w.page.glyphs)
      if (w.edited.count(i) != 0) return true;
  }
  return n != against.size() || !std::equal(f.Glyphs, f.Glyphs + n, against.begin());
}

bool OpenPage(long first_code) {
  if (!g_whole.open) return false;
  if (first_code < 0 || first_code % kPageCodes != 0 || g_whole.pages.count(first_code) == 0) {
    SetFileStatus("Fonten har ingen tegn på siden " + PageName(first_code));
    UpdateHostWindow();
    return false;
  }
  return Install(first_code);
}

namespace {

// The format the font is written back in: its own, but for a Windows .fnt resource, which its
// name gives the raw console fonts' format (whose reader hands it to the Windows one).
const formats::Format& WriteBackFormat(const Whole& w) {
  if (w.format == &formats::kRawFormat && !w.direct) return formats::kWinFormat;
  return *w.format;
}

}  // namespace

namespace {

// Why the font's file was not written, in the user's words ("" when the system's own words are
// all there is).
std::string WhyNotWritten(const rt::HostWriteResult& r) {
  switch (r.error) {
    case EACCES:
    case EPERM:
      return ": filen må ikke skrives";
    case ENOSPC:
    case EDQUOT:
      return ": disken er fuld";
    case EROFS:
      return ": filsystemet kan kun læses";
    case ENOENT:
    case ENOTDIR:
      return ": filens mappe findes ikke mere";
    case EBUSY:
      return ": " + r.reason;  // the host-file module's own words: the file or folder is busy
    default:
      return "";
  }
}

}  // namespace

bool WriteBack() {
  Whole& w = g_whole;
  if (!w.open) return false;
  Fold();
  // The edits go into the file as it was read: one that another program has changed since would
  // lose those changes, so the first write-back says so and only the next one writes over it.
  if (!w.overwrite_changed && (w.file_bytes != 0 || w.file_hash != 0)) {
    std::vector<uint8_t> now;
    if (rt::ReadHostFile(w.path, w.format->max_input_bytes, now).ok &&
        (now.size() != w.file_bytes || HashOf(now) != w.file_hash)) {
      w.overwrite_changed = true;
      SetFileStatus(w.file_name + " er ændret, siden fonten blev åbnet; skriv tilbage igen for at "
                    "skrive hen over ændringerne");
      UpdateHostWindow();
      return false;
    }
  }
  w.overwrite_changed = false;
  const int lost = DrawnWithoutGlyph();
  const formats::Format& format = WriteBackFormat(w);
  std::vector<uint8_t> out;
  try {
    if (formats::CanSplice(format) && !(w.direct && w.direct->First != 0)) {
      std::vector<formats::GlyphEdit> edits;
      for (const auto& [i, g] : w.edited) edits.push_back({i, g});
      out = formats::SpliceGlyphs(format, w.bytes, edits);
    } else if (w.direct && w.format->write != nullptr) {
      formats::Font f = *w.direct;
      for (const auto& [i, g] : w.edited) {
        const SourceGlyph& was = w.glyphs[i];
        SourceGlyph put;
        if (!formats::Reframe(g, was.left, was.bottom, was.width, was.height, put))
          throw formats::SpliceError(formats::SpliceError::Kind::OutsideCell, i,
                                     "outside the cell");
        std::copy(put.bits.begin(), put.bits.end(), f.Glyph(was.code));
      }
      // The format's writer puts the file: the same host-file module under it.
      formats::Report report;
      w.format->write(f, formats::WriteRequest{w.path, *w.encoding, report});
      out.clear();
    } else {
      SetFileStatus("Fonten skrives ikke tilbage som " + std::string(w.format->name) +
                    "-fil: gem siden med \"Gem font\"");
      UpdateHostWindow();
      return false;
    }
  } catch (const formats::SpliceError& e) {
    std::string why = "Fonten kunne ikke skrives tilbage";
    if (e.kind == formats::SpliceError::Kind::OutsideCell)
      why += ": et tegn når uden for det felt, formatet har til det";
    else if (e.kind == formats::SpliceError::Kind::Damaged)
      why += ": filen er ikke den, fonten blev læst fra";
    SetFileStatus(why);
    UpdateHostWindow();
    return false;
  } catch (const formats::Error&) {
    SetFileStatus("Fonten kunne ikke skrives tilbage til " + w.file_name);
    UpdateHostWindow();
    return false;
  }
  if (!w.direct || formats::CanSplice(format)) {
    const std::vector<uint8_t> file = w.gzipped ? formats::Gzip(out) : out;
    const rt::HostWriteResult r = rt::WriteHostFile(w.path, file);
    if (!r.ok) {
      SetFileStatus("Fonten kunne ikke skrives tilbage til " + w.file_name + WhyNotWritten(r));
      UpdateHostWindow();
      return false;
    }
    w.bytes = std::move(out);
  }
  // The file now holds the glyphs edited: they are its glyphs as read.
  for (auto& [i, g] : w.edited) {
    if (w.direct) {
      SourceGlyph put;
      formats::Reframe(g, w.glyphs[i].left, w.glyphs[i].bottom, w.glyphs[i].width,
                       w.glyphs[i].height, put);
      std::copy(put.bits.begin(), put.bits.end(), w.direct->Glyph(w.glyphs[i].code));
      put.advance = w.glyphs[i].advance;
      w.glyphs[i] = std::move(put);
    } else {
      w.glyphs[i] = std::move(g);
    }
  }
  w.edited.clear();
  const font::FontEntry& f = font::Slot(kEditSlot);
  w.page.opened.assign(f.Glyphs, f.Glyphs + GlyphDataBytes(f));
  w.page.source = w.page.opened;
  NoteWrittenBack(w);  // the file a recovery copy's edits now apply to
  ResetBaseline();
  std::string said = "Skrevet tilbage: " + w.file_name;
  if (lost > 0) said += "; " + std::to_string(lost) + " tegn uden plads i filen blev ikke skrevet";
  SetFileStatus(said);
  UpdateHostWindow();
  return true;
}

std::string WholeFontFileName() {
  return WholeFontOpen() ? g_whole.file_name : std::string();
}

std::string WholeFontSource() {
  return WholeFontOpen() ? g_whole.full_path : std::string();
}

std::vector<uint8_t> WholeFontCopy() {
  Whole& w = g_whole;
  if (!WholeFontOpen()) return {};
  const Edits edits = CurrentEdits();
  auto span_of = [](const std::string& text) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(w.file_hash));
  std::string t(kCopyMagic);
  t += "\nkilde: " + HexBytes(span_of(w.full_path));
  t += "\nformat: " + std::string(w.format->name);
  t += "\nbytes: " + std::to_string(w.file_bytes);
  t += "\nfnv: " + std::string(hash);
  t += "\nside: " + std::to_string(w.page.first_code) + "\n";
  std::set<long> pages{w.page.first_code};
  std::map<long, Edits> on_page;  // the edits each page shows
  for (const auto& [i, g] : edits) {
    const SourceGlyph& was = w.glyphs[i];
    t += "glyf: " + std::to_string(i) + " " + std::to_string(was.code) + " " + CharsText(was) +
         " " + std::to_string(g.left) + " " + std::to_string(g.bottom) + " " +
         std::to_string(g.width) + " " + std::to_string(g.height) + " " +
         std::to_string(g.advance) + " " + HexBytes(g.bits) + "\n";
    for (long page : PagesOf(w, i)) {
      pages.insert(page);
      on_page[page].emplace(i, g);
    }
  }
  for (long first : pages) {
    // The page open as slot 1 holds it; the others as their edits make them, made again only
    // when those changed.
    std::vector<uint8_t> open;
    const std::vector<uint8_t>* set = &open;
    if (first == w.page.first_code) {
      open = font::FontFileBytes(kEditSlot);
    } else {
      Whole::PageSet& kept = w.copy_pages[first];
      if (kept.bytes.empty() || !SameEdits(kept.edits, on_page[first])) {
        kept.edits = on_page[first];
        kept.bytes = PageSetBytes(w, first, edits);
      }
      set = &kept.bytes;
    }
    if (set->empty()) continue;
    t += "sidefont: " + std::to_string(first) + " " + HexBytes(span_of(FontNameFor(w, first))) +
         " " + HexBytes(*set) + "\n";
  }
  t += "slut\n";
  return {t.begin(), t.end()};
}

RecoveredWhole RecoverWholeFont(std::span<const uint8_t> copy) {
  RecoveredWhole r;
  ParsedCopy c;
  if (!ParseCopy(copy, c)) {
    r.result = WholeRecovery::Damaged;
    return r;
  }
  r.source = c.source;
  r.pages = std::move(c.pages);
  std::error_code ec;
  if (!std::filesystem::exists(c.source, ec)) {
    r.result = WholeRecovery::SourceGone;
    return r;
  }
  Whole w;
  try {
    w = Read(c.source);
  } catch (const std::exception&) {
    r.result = WholeRecovery::SourceUnreadable;
    return r;
  }
  // The edits apply to the file they were made against, glyph by glyph.
  bool same =
      w.file_bytes == c.file_bytes && w.file_hash == c.file_hash && w.format->name == c.format;
  for (const ParsedCopy::Edit& e : c.edits)
    same = same && e.index < w.glyphs.size() && w.glyphs[e.index].code == e.code &&
           w.glyphs[e.index].chars == e.chars;
  if (!same) {
    r.result = WholeRecovery::SourceChanged;
    return r;
  }
  for (ParsedCopy::Edit& e : c.edits) {
    SourceGlyph g = w.glyphs[e.index];
    g.left = e.glyph.left;
    g.bottom = e.glyph.bottom;
    g.width = e.glyph.width;
    g.height = e.glyph.height;
    g.advance = e.glyph.advance;
    g.bits = std::move(e.glyph.bits);
    w.edited[e.index] = std::move(g);
  }
  Whole before = std::move(g_whole);
  g_whole = std::move(w);
  if (!Install(c.page, /*keep_left=*/false)) {
    g_whole = std::move(before);
    r.result = WholeRecovery::NotOpened;
    return r;
  }
  // The page open as the copy held it, pixels drawn where the file has no glyph included.
  for (const PageCopy& p : r.pages) {
    if (p.first_code != c.page) continue;
    const font::ParsedFontFile f = font::ParseFontFile(p.set_bytes);
    font::FontEntry& slot = font::Slot(kEditSlot);
    if (f.Header.FirstChar != slot.FirstChar ||
        f.Header.Count != uint8_t(slot.LastChar - slot.FirstChar) || f.Header.Width != slot.Width ||
        f.Header.Height != slot.Height || f.Header.BytesPerChar != slot.BytesPerChar ||
        f.Glyphs.size() != GlyphDataBytes(slot))
      break;
    std::copy(f.Glyphs.begin(), f.Glyphs.end(), slot.Glyphs);
    Editor().PackedChar = -1;
    ShowCharacter();
    UpdateHostWindow();
    break;
  }
  r.result = WholeRecovery::Opened;
  r.pages.clear();
  return r;
}

void AddPageLines(machine::PanelPicture& panel) {
  Whole& w = g_whole;
  w.buttons.clear();
  // Listed while the font is open, also when no page of it could be opened yet.
  if (!w.open || panel.grey.empty()) return;
  const std::size_t fits = std::size_t(std::max(1, (panel.width_px - 8) / kCharPx));
  struct Entry {
    std::string name, text;  // text in code page 865
    bool current = false;
  };
  std::vector<std::vector<Entry>> rows;
  const std::string back = rt::Utf8ToCp865("Skriv tilbage: " + w.file_name);
  rows.push_back({{"write-back", back.substr(0, fits), false}});
  if (w.pages.size() <= kNamedPages) {
    for (const auto& [start, count] : w.pages) {
      std::string text = PageName(start) + " " + std::to_string(count);
      if (w.unicode) text += " " + BlockNames(start);
      text = rt::Utf8ToCp865(text);
      rows.push_back({{PageButton(start), text.substr(0, fits), start == w.page.first_code}});
    }
  } else {
    // Many pages: their numbers, as many a line as fit, and the current one's blocks.
    if (w.page.first_code >= 0) {
      const std::string now =
          rt::Utf8ToCp865(PageName(w.page.first_code) + " " + BlockNames(w.page.first_code));
      rows.push_back({{"", now.substr(0, fits), false}});
    }
    std::vector<Entry> row;
    std::size_t used = 0;
    for (const auto& [start, count] : w.pages) {
      const std::string text = Hex(start / kPageCodes, 2);
      if (used + text.size() + 1 > fits && !row.empty()) {
        rows.push_back(std::move(row));
        row.clear();
        used = 0;
      }
      row.push_back({PageButton(start), text, start == w.page.first_code});
      used += text.size() + 1;
    }
    if (!row.empty()) rows.push_back(std::move(row));
  }
  const int line_h = kLinePx + 3;
  machine::PanelPicture p;
  p.width_px = panel.width_px;
  p.height_px = panel.height_px + kLineGap + int(rows.size()) * (line_h + kLineGap);
  p.grey = std::move(panel.grey);
  p.grey.resize(std::size_t(p.width_px) * std::size_t(p.height_px), p.grey.empty() ? 0 : p.grey[0]);
  p.buttons = std::move(panel.buttons);
  int y = panel.height_px + kLineGap;
  for (const std::vector<Entry>& row : rows) {
    int x = 1;
    for (const Entry& e : row) {
      const int wpx = int(e.text.size()) * kCharPx + 4;
      if (!e.name.empty()) {
        Button(p, x, y, wpx, line_h, e.current ? kCurrentBack : kButtonBack);
        const machine::PanelButton b{e.name, x, y, wpx, line_h};
        w.buttons.push_back(b);
        p.buttons.push_back(b);
      }
      Text(p, x + 2, y + 2, e.text);
      x += wpx + kCharPx / 2;
    }
    y += line_h + kLineGap;
  }
  panel = std::move(p);
}

bool PressOnPageButton(const machine::PointerEvent& e) {
  if (e.kind != machine::PointerEvent::Kind::Press || e.area != machine::PointerEvent::Area::Panel)
    return false;
  for (const machine::PanelButton& b : g_whole.buttons)
    if (e.x >= b.x_px && e.x < b.x_px + b.width_px && e.y >= b.y_px && e.y < b.y_px + b.height_px) {
      g_whole.picked = b.name;
      return true;
    }
  return false;
}

void ActOnPagePick() {
  if (g_pending.open) OpenWholeFontAtStart();  // read by the host during the run
  const std::string picked = std::move(g_whole.picked);
  g_whole.picked.clear();
  if (picked.empty() || !g_whole.open) return;
  if (picked == "write-back") {
    WriteBack();
  } else if (picked.rfind("page-", 0) == 0) {
    OpenPage(std::stol(picked.substr(5), nullptr, 16));
  }
}

}  // namespace app
