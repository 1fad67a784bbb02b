// A font opened whole, edited a page at a time (pages.h).
#include "app/pages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
  std::map<long, int> pages;            // page start -> glyphs
  Page page;
  std::map<long, KeptHistory> histories;
  // The button pressed, done after the menus' run.
  std::string picked;
  std::vector<machine::PanelButton> buttons;
};

Whole g_whole;
Whole g_pending;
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

const SourceGlyph& Current(const Whole& w, std::size_t i) {
  const auto it = w.edited.find(i);
  return it != w.edited.end() ? it->second : w.glyphs[i];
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
std::string Build(const Whole& w, long first_code, bool as_read, Page& p, formats::Font& font) {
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
    const SourceGlyph& g = as_read ? w.glyphs[it->second] : Current(w, it->second);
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
    const SourceGlyph& g = as_read ? w.glyphs[it->second] : Current(w, it->second);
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

// The current page's changes into the whole font.
void Fold() {
  Whole& w = g_whole;
  Page& p = w.page;
  if (!SlotIsPage(p)) return;
  const font::FontEntry& f = font::Slot(kEditSlot);
  const std::size_t bpc = f.BytesPerChar;
  for (int c = p.lo; c <= p.hi; ++c) {
    const std::size_t at = std::size_t(c - p.lo) * bpc;
    if (std::equal(SlotGlyph(c), SlotGlyph(c) + bpc, p.opened.begin() + std::ptrdiff_t(at)))
      continue;
    const auto it = w.by_code.find(p.first_code + c);
    if (it == w.by_code.end()) continue;  // no glyph of the file stands there
    const std::size_t i = it->second;
    SourceGlyph g = FromCell(p, w.glyphs[i], c);
    if (SameGlyph(g, w.glyphs[i])) {
      w.edited.erase(i);
    } else {
      w.edited[i] = std::move(g);
    }
  }
  p.opened.assign(f.Glyphs, f.Glyphs + GlyphDataBytes(f));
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

bool Install(long first_code) {
  Whole& w = g_whole;
  // The current page's changes first: the page opened may show the same glyphs.
  Fold();
  Page p;
  formats::Font font;
  if (const std::string why = Build(w, first_code, false, p, font); !why.empty()) {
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
  // The font left (a page or the start-up font): its copy kept; a page's history kept.
  if (SlotIsPage(w.page)) {
    KeptHistory& kept = w.histories[w.page.first_code];
    kept = {w.page.width, w.page.height, w.page.lo, w.page.hi, Editor().History};
  }
  KeepBeforeReplacing(SlotIsPage(w.page) ? "Side " + PageName(w.page.first_code) : "Side");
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
  if (Build(w, first_code, true, as_read, read_font).empty() && as_read.width == p.width &&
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
  g_whole = std::move(g_pending);
  g_pending = Whole{};
  if (!g_whole.open) return;
  std::string first_reason;
  for (const auto& [start, count] : g_whole.pages) {
    Page p;
    formats::Font f;
    const std::string why = Build(g_whole, start, false, p, f);
    if (why.empty()) {
      if (Install(start)) return;
      break;
    }
    if (first_reason.empty()) first_reason = why;
  }
  SetFileStatus(first_reason.empty() ? "Ingen side kan åbnes" : first_reason);
  UpdateHostWindow();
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

bool WriteBack() {
  Whole& w = g_whole;
  if (!w.open) return false;
  Fold();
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
      SetFileStatus("Fonten kunne ikke skrives tilbage til " + w.file_name);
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
  ResetBaseline();
  std::string said = "Skrevet tilbage: " + w.file_name;
  if (lost > 0) said += "; " + std::to_string(lost) + " tegn uden plads i filen blev ikke skrevet";
  SetFileStatus(said);
  UpdateHostWindow();
  return true;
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
