// Glyphs written back into a PCF file. Each table is held as its bytes: an edit changes the
// glyph's bitmap (in the table's own padding, scan unit, bit and byte order), its ink metrics,
// and the accelerators' bounds when the font's bounds change. A glyph whose pixels reach outside
// its box gets a box grown to take them in, its origin and advance kept: its bitmap grows, its
// metrics may no longer fit a compressed table (which is then written uncompressed), and the
// tables after it move. While no table changes its size, every other byte stays where it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/splicers.h"

namespace formats {
namespace {

using Kind = SpliceError::Kind;

constexpr uint32_t kMagic = 0x70636601u;  // "\1fcp"
constexpr uint32_t kAccelerators = 1u << 1;
constexpr uint32_t kMetrics = 1u << 2;
constexpr uint32_t kBitmaps = 1u << 3;
constexpr uint32_t kInkMetrics = 1u << 4;
constexpr uint32_t kEncodings = 1u << 5;
constexpr uint32_t kBdfAccelerators = 1u << 8;
constexpr uint32_t kFormatMask = 0xFFFFFF00u;
constexpr uint32_t kCompressed = 0x100;       // metrics of one byte a value
constexpr uint32_t kAccelInkBounds = 0x100;   // accelerators with the ink bounds after the bounds
constexpr uint32_t kByteMsb = 1u << 2;
constexpr uint32_t kBitMsb = 1u << 3;
constexpr uint32_t kMaxTables = 1024;

[[noreturn]] void Bad(const std::string& what) {
  throw SpliceError(Kind::Damaged, 0, "PCF: " + what);
}

struct Metric {
  int left = 0, right = 0, advance = 0, ascent = 0, descent = 0;
  bool operator==(const Metric&) const = default;
};

// One table of the table of contents, with its bytes.
struct Table {
  uint32_t type = 0, format = 0;
  uint32_t offset = 0;   // in the source
  std::size_t held = 0;  // its bytes in the source (the stated size, up to the file's end)
  std::vector<uint8_t> b;

  bool Big() const { return (format & kByteMsb) != 0; }
  uint32_t Num(std::size_t at, int n) const {
    if (at > b.size() || std::size_t(n) > b.size() - at) Bad("a table ends early");
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= uint32_t(b[at + std::size_t(i)]) << (8 * (Big() ? n - 1 - i : i));
    return v;
  }
  int S16(std::size_t at) const { return int(int16_t(uint16_t(Num(at, 2)))); }
  void Put(std::size_t at, int n, uint32_t v) {
    if (at > b.size() || std::size_t(n) > b.size() - at) Bad("a table ends early");
    for (int i = 0; i < n; ++i)
      b[at + std::size_t(i)] = uint8_t(v >> (8 * (Big() ? n - 1 - i : i)));
  }
  void PutFormat(uint32_t f) {
    format = f;
    for (int i = 0; i < 4; ++i) b[std::size_t(i)] = uint8_t(f >> (8 * i));  // little-endian always
  }
};

// ---- metrics tables (the glyphs' boxes, and their ink) ----

bool Compressed(const Table& t) { return (t.format & kFormatMask) == kCompressed; }

long MetricCount(const Table& t) {
  return Compressed(t) ? long(t.Num(4, 2)) : long(int32_t(t.Num(4, 4)));
}

Metric MetricAt(const Table& t, long i) {
  if (i < 0 || i >= MetricCount(t)) Bad("a glyph without metrics");
  Metric m;
  int* f[] = {&m.left, &m.right, &m.advance, &m.ascent, &m.descent};
  if (Compressed(t)) {
    const std::size_t at = 6 + std::size_t(i) * 5;
    for (int k = 0; k < 5; ++k) *f[k] = int(t.Num(at + std::size_t(k), 1)) - 0x80;
  } else {
    const std::size_t at = 8 + std::size_t(i) * 12;
    for (int k = 0; k < 5; ++k) *f[k] = t.S16(at + 2 * std::size_t(k));
  }
  return m;
}

bool Fits(int v, int lo, int hi) { return v >= lo && v <= hi; }

// False when the table is compressed and a value does not fit its byte.
bool SetMetric(Table& t, long i, const Metric& m) {
  const int v[] = {m.left, m.right, m.advance, m.ascent, m.descent};
  if (Compressed(t)) {
    for (int x : v)
      if (!Fits(x, -128, 127)) return false;
    const std::size_t at = 6 + std::size_t(i) * 5;
    for (int k = 0; k < 5; ++k) t.Put(at + std::size_t(k), 1, uint32_t(v[k] + 0x80));
  } else {
    const std::size_t at = 8 + std::size_t(i) * 12;
    for (int k = 0; k < 5; ++k) t.Put(at + 2 * std::size_t(k), 2, uint16_t(int16_t(v[k])));
  }
  return true;
}

// A compressed metrics table written again with two bytes a value.
void Uncompress(Table& t) {
  const long count = MetricCount(t);
  if (6 + std::size_t(count) * 5 > t.b.size()) Bad("more metrics than the table holds");
  std::vector<Metric> all;
  for (long i = 0; i < count; ++i) all.push_back(MetricAt(t, i));
  Table u = t;
  u.b.assign(8 + std::size_t(count) * 12, 0);
  u.PutFormat(t.format & ~kFormatMask);
  u.Put(4, 4, uint32_t(count));
  for (long i = 0; i < count; ++i) SetMetric(u, i, all[std::size_t(i)]);
  t = std::move(u);
}

void SetMetricGrowing(Table& t, long i, const Metric& m) {
  if (!SetMetric(t, i, m)) {
    Uncompress(t);
    SetMetric(t, i, m);
  }
}

bool InkFits(const Table& t, long glyphs) {
  const uint32_t kind = t.format & kFormatMask;
  if (kind != kCompressed && kind != 0) return false;
  if (t.b.size() < 8 || MetricCount(t) != glyphs) return false;
  const std::size_t need = Compressed(t) ? 6 + std::size_t(glyphs) * 5 : 8 + std::size_t(glyphs) * 12;
  return need <= t.b.size();
}

// ---- the bitmaps table ----

struct Bitmaps {
  std::size_t pad = 1, unit = 1;
  bool bit_msb = true, byte_msb = true;
  long count = 0;
  std::size_t offsets = 0, sizes = 0, data = 0, data_size = 0;

  explicit Bitmaps(const Table& t) {
    if ((t.format & kFormatMask) != 0) Bad("an unknown bitmaps format");
    pad = std::size_t(1) << (t.format & 3);
    unit = std::size_t(1) << ((t.format >> 4) & 3);
    bit_msb = (t.format & kBitMsb) != 0;
    byte_msb = (t.format & kByteMsb) != 0;
    count = long(int32_t(t.Num(4, 4)));
    if (count < 0 || std::size_t(count) > t.b.size() / 4) Bad("more glyph offsets than the table holds");
    offsets = 8;
    sizes = offsets + std::size_t(count) * 4;
    data = sizes + 16;
    data_size = t.Num(sizes + 4 * (t.format & 3), 4);
    if (data > t.b.size() || data_size > t.b.size() - data) Bad("the glyph data lie outside the table");
  }
  // Bytes of a row `width` pixels wide, padded to `p` bytes.
  static std::size_t RowIn(int width, std::size_t p) {
    return (std::size_t(std::max(width, 0)) + p * 8 - 1) / (p * 8) * p;
  }
  std::size_t Bytes(const Metric& m, std::size_t p) const {
    return RowIn(m.right - m.left, p) * std::size_t(std::max(m.ascent + m.descent, 0));
  }
  bool Swapping() const { return bit_msb != byte_msb && unit > 1; }
  // Where byte p of the glyph data in the editor's order lies in the table, as the reader turns
  // the data round: the bytes of each whole scan unit from the data's start swapped.
  std::size_t Stored(std::size_t p) const {
    if (!Swapping() || p / unit * unit + unit > data_size) return p;
    return p / unit * unit + (unit - 1 - p % unit);
  }
  // The bit of pixel x in its byte.
  uint8_t BitOf(int x) const { return bit_msb ? uint8_t(0x80u >> (x % 8)) : uint8_t(1u << (x % 8)); }
};

uint8_t Reversed(uint8_t v) {
  v = uint8_t((v & 0xF0) >> 4 | (v & 0x0F) << 4);
  v = uint8_t((v & 0xCC) >> 2 | (v & 0x33) << 2);
  return uint8_t((v & 0xAA) >> 1 | (v & 0x55) << 1);
}

// The ink of a glyph as its metrics place its bitmap: the box of the pixels set (none: an empty
// box at the origin, advancing as the glyph does).
Metric InkOf(const Metric& m, int width, int height, auto&& on) {
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (on(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  if (x1 < 0) return {0, 0, m.advance, 0, 0};
  return {m.left + x0, m.left + x1 + 1, m.advance, m.ascent - y0, y1 + 1 - m.ascent};
}

Metric InkOfStored(const Table& bm, const Bitmaps& l, long glyph, const Metric& m) {
  const uint32_t offset = bm.Num(l.offsets + std::size_t(glyph) * 4, 4);
  const int w = m.right - m.left, h = m.ascent + m.descent;
  const std::size_t row = Bitmaps::RowIn(w, l.pad);
  // A glyph no code names may have a bitmap the reader never looked at: no ink.
  if (offset > l.data_size || l.Bytes(m, l.pad) > l.data_size - offset) return {0, 0, m.advance, 0, 0};
  return InkOf(m, w, h, [&](int x, int y) {
    return (bm.b[l.data + l.Stored(offset + std::size_t(y) * row + std::size_t(x / 8))] & l.BitOf(x)) != 0;
  });
}

// The glyph's rows written at `offset` of the glyph data, in the table's padding and order.
void PutRows(Table& bm, const Bitmaps& l, std::size_t offset, const SourceGlyph& g) {
  const std::size_t row = Bitmaps::RowIn(g.width, l.pad);
  const std::size_t row_bytes = std::size_t(g.RowBytes());
  for (int y = 0; y < g.height; ++y)
    for (std::size_t k = 0; k < row; ++k) {
      const uint8_t v = k < row_bytes ? g.bits[std::size_t(y) * row_bytes + k] : 0;
      bm.b[l.data + l.Stored(offset + std::size_t(y) * row + k)] = l.bit_msb ? v : Reversed(v);
    }
}

// The glyph's bitmap replaced by `put`, its new box `now` (was: its box before). A bitmap of its
// own changes where it is, the glyphs after it moving with it; one shared with another glyph
// (or an empty one) is given bytes of its own at the data's end.
void PutBitmap(Table& bm, const Table& metrics, long glyph, const Metric& was, const Metric& now,
               const SourceGlyph& put) {
  const Bitmaps l(bm);
  if (glyph < 0 || glyph >= l.count) Bad("a glyph without a bitmap");
  const std::size_t slot = l.offsets + std::size_t(glyph) * 4;
  const uint32_t offset = bm.Num(slot, 4);
  const std::size_t old_bytes = l.Bytes(was, l.pad), new_bytes = l.Bytes(now, l.pad);
  if (offset > l.data_size || old_bytes > l.data_size - offset) Bad("a bitmap outside the glyph data");
  // Shared: another glyph's bitmap holds some of its bytes (a damaged file's may overlap).
  bool shared = old_bytes == 0;
  for (long j = 0; j < l.count && !shared; ++j) {
    if (j == glyph) continue;
    const uint32_t o = bm.Num(l.offsets + std::size_t(j) * 4, 4);
    const std::size_t bytes = l.Bytes(MetricAt(metrics, j), l.pad);
    shared = o == offset || (bytes > 0 && o < offset + old_bytes && offset < std::size_t(o) + bytes);
  }
  if (!shared && new_bytes == old_bytes) {
    PutRows(bm, l, offset, put);
    return;
  }
  if (!shared && new_bytes < old_bytes) Bad("a glyph's box shrinks");
  // The data after the bytes added keep their scan units only when whole units are added.
  if (l.Swapping() && (shared ? l.data_size % l.unit != 0 || new_bytes % l.unit != 0
                              : (new_bytes - old_bytes) % l.unit != 0))
    Bad("glyph data that do not keep to whole scan units");
  std::size_t new_size = l.data_size, place = offset;
  if (!shared) {
    const auto at = std::ptrdiff_t(l.data + offset);
    bm.b.insert(bm.b.begin() + at + std::ptrdiff_t(old_bytes), new_bytes - old_bytes, 0);
    const std::size_t delta = new_bytes - old_bytes;
    for (long j = 0; j < l.count; ++j) {
      const std::size_t s = l.offsets + std::size_t(j) * 4;
      const uint32_t o = bm.Num(s, 4);
      if (o > offset) {
        if (std::size_t(o) + delta > UINT32_MAX) Bad("the glyph data pass 4 GiB");
        bm.Put(s, 4, uint32_t(o + delta));
      }
    }
    new_size += delta;
  } else {
    bm.b.insert(bm.b.begin() + std::ptrdiff_t(l.data + l.data_size), new_bytes, 0);
    place = l.data_size;
    bm.Put(slot, 4, uint32_t(place));
    new_size += new_bytes;
  }
  if (new_size > UINT32_MAX) Bad("the glyph data pass 4 GiB");
  // The sizes the data would have at each padding: the table's own is the data's.
  for (uint32_t k = 0; k < 4; ++k) {
    const std::size_t p = std::size_t(1) << k, s = l.sizes + 4 * k;
    if (k == (bm.format & 3)) {
      bm.Put(s, 4, uint32_t(new_size));
      continue;
    }
    const long v = long(bm.Num(s, 4)) + long(l.Bytes(now, p)) - (shared ? 0 : long(l.Bytes(was, p)));
    bm.Put(s, 4, uint32_t(std::clamp(v, 0L, long(UINT32_MAX))));
  }
  PutRows(bm, Bitmaps(bm), place, put);
}

// ---- the font's bounds, as the accelerators state them ----

struct Bounds {
  Metric lo, hi;
  int max_overlap = 0;
  Metric ink_lo, ink_hi;
  bool operator==(const Bounds&) const = default;
};

void Widen(Metric& lo, Metric& hi, const Metric& m, bool first) {
  if (first) {
    lo = hi = m;
    return;
  }
  lo = {std::min(lo.left, m.left), std::min(lo.right, m.right), std::min(lo.advance, m.advance),
        std::min(lo.ascent, m.ascent), std::min(lo.descent, m.descent)};
  hi = {std::max(hi.left, m.left), std::max(hi.right, m.right), std::max(hi.advance, m.advance),
        std::max(hi.ascent, m.ascent), std::max(hi.descent, m.descent)};
}

// Over every glyph: the boxes' least and greatest values, the most a glyph reaches past its
// advance, and the same of the ink (the ink metrics table's, else the bitmaps' own).
Bounds BoundsOf(const Table& metrics, const Table& bitmaps, const Table* ink) {
  Bounds b;
  const long n = MetricCount(metrics);
  const Bitmaps l(bitmaps);
  if (l.count != n) Bad("the bitmaps and the metrics count other glyphs");
  for (long i = 0; i < n; ++i) {
    const Metric m = MetricAt(metrics, i);
    Widen(b.lo, b.hi, m, i == 0);
    b.max_overlap = i == 0 ? m.right - m.advance : std::max(b.max_overlap, m.right - m.advance);
    const Metric k = ink != nullptr ? MetricAt(*ink, i) : InkOfStored(bitmaps, l, i, m);
    Widen(b.ink_lo, b.ink_hi, k, i == 0);
  }
  return b;
}

// The accelerators after the bounds changed: the bounds, the overlap and the flags that follow
// from them; the ink bounds when the table holds them. The font's ascent and descent stay.
void PutAccelerators(Table& t, const Bounds& was, const Bounds& now) {
  if (t.b.size() < 48) return;  // not the table it should be: no reader takes it
  auto put_metric = [&](std::size_t at, const Metric& m) {
    const int v[] = {m.left, m.right, m.advance, m.ascent, m.descent};
    for (int k = 0; k < 5; ++k) t.Put(at + 2 * std::size_t(k), 2, uint16_t(int16_t(v[k])));
  };
  if (now.lo != was.lo || now.hi != was.hi || now.max_overlap != was.max_overlap) {
    const int ascent = int(int32_t(t.Num(12, 4))), descent = int(int32_t(t.Num(16, 4)));
    const Metric& lo = now.lo;
    const Metric& hi = now.hi;
    const bool constant_metrics = lo == hi;
    const bool terminal = constant_metrics && hi.left == 0 && hi.right == hi.advance &&
                          hi.ascent == ascent && hi.descent == descent;
    const bool ink_inside = lo.left >= 0 && now.max_overlap <= 0 && lo.ascent >= -descent &&
                            hi.ascent <= ascent && -lo.descent <= ascent && hi.descent <= descent;
    t.Put(4, 1, now.max_overlap <= lo.left ? 1 : 0);  // no overlap
    t.Put(5, 1, constant_metrics ? 1 : 0);
    t.Put(6, 1, terminal ? 1 : 0);
    t.Put(7, 1, lo.advance == hi.advance ? 1 : 0);  // constant width
    t.Put(8, 1, ink_inside ? 1 : 0);
    t.Put(20, 4, uint32_t(int32_t(now.max_overlap)));
    put_metric(24, lo);
    put_metric(36, hi);
  }
  if ((t.format & kAccelInkBounds) != 0 && t.b.size() >= 72 && (now.ink_lo != was.ink_lo || now.ink_hi != was.ink_hi)) {
    put_metric(48, now.ink_lo);
    put_metric(60, now.ink_hi);
  }
}

// ---- the file ----

class PcfFile {
 public:
  explicit PcfFile(std::span<const uint8_t> src) : src_(src) {
    if (src.size() < 8 || Le(0) != kMagic) Bad("no PCF header");
    const uint32_t count = Le(4);
    if (count > kMaxTables || 8 + std::size_t(count) * 16 > src.size()) Bad("a bad table of contents");
    for (uint32_t i = 0; i < count; ++i) {
      const std::size_t at = 8 + std::size_t(i) * 16;
      Table t;
      t.type = Le(at);
      t.format = Le(at + 4);
      t.offset = Le(at + 12);
      if (std::size_t(t.offset) + 4 > src.size()) Bad("a table outside the file");
      t.held = std::min<std::size_t>(Le(at + 8), src.size() - t.offset);
      t.b.assign(src.begin() + std::ptrdiff_t(t.offset),
                 src.begin() + std::ptrdiff_t(t.offset + t.held));
      tables_.push_back(std::move(t));
    }
  }

  // The first table of a type, as the reader takes it; none when the file has none.
  Table* Find(uint32_t type) {
    for (Table& t : tables_)
      if (t.type == type) return Checked(t);
    return nullptr;
  }
  Table& Need(uint32_t type) {
    Table* t = Find(type);
    if (t == nullptr) Bad("a table is missing");
    return *t;
  }
  std::vector<Table*> All(uint32_t type) {
    std::vector<Table*> out;
    // One that does not begin as the table of contents says is no table a reader takes: left alone.
    for (Table& t : tables_)
      if (t.type == type && t.b.size() >= 4 &&
          (uint32_t(t.b[0]) | uint32_t(t.b[1]) << 8 | uint32_t(t.b[2]) << 16 | uint32_t(t.b[3]) << 24) == t.format)
        out.push_back(&t);
    return out;
  }

  // The glyph at a code, or -1.
  long GlyphAt(long code) {
    const Table& t = Need(kEncodings);
    const int first_col = t.S16(4), last_col = t.S16(6), first_row = t.S16(8), last_row = t.S16(10);
    const long row = code >> 8, col = code & 0xFF;
    if (row < first_row || row > last_row || col < first_col || col > last_col) return -1;
    const std::size_t at =
        14 + 2 * std::size_t((row - first_row) * (last_col - first_col + 1) + (col - first_col));
    const uint32_t g = t.Num(at, 2);
    return g == 0xFFFF ? -1 : long(g);
  }

  // The file again: its own bytes with the tables' new ones where no table changed its size,
  // else the tables laid out again in their order, each on a 4-byte boundary.
  std::vector<uint8_t> Bytes() const {
    // A table changed may not share bytes with another (only a damaged file's tables overlap).
    std::vector<bool> changed(tables_.size());
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      const Table& t = tables_[i];
      changed[i] = t.b.size() != t.held ||
                   !std::equal(t.b.begin(), t.b.end(), src_.begin() + std::ptrdiff_t(t.offset));
      if (!changed[i]) continue;
      for (const Table& o : tables_)
        if (&o != &t && o.held > 0 && t.held > 0 && o.offset < t.offset + t.held && t.offset < o.offset + o.held)
          Bad("a table the edits change overlaps another");
    }
    const bool same = std::all_of(tables_.begin(), tables_.end(),
                                  [](const Table& t) { return t.b.size() == t.held; });
    if (same) {
      std::vector<uint8_t> out(src_.begin(), src_.end());
      for (std::size_t i = 0; i < tables_.size(); ++i)
        if (changed[i])
          std::copy(tables_[i].b.begin(), tables_[i].b.end(), out.begin() + std::ptrdiff_t(tables_[i].offset));
      return out;
    }
    std::vector<std::size_t> order(tables_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return tables_[a].offset < tables_[b].offset;
    });
    std::vector<uint8_t> out(8 + 16 * tables_.size(), 0);
    std::vector<std::size_t> placed(tables_.size());
    for (std::size_t i : order) {
      out.resize((out.size() + 3) / 4 * 4, 0);
      placed[i] = out.size();
      out.insert(out.end(), tables_[i].b.begin(), tables_[i].b.end());
    }
    // Every table's format word lies inside the file, an empty table's too.
    for (std::size_t at : placed) out.resize(std::max(out.size(), at + 4), 0);
    out.resize((out.size() + 3) / 4 * 4, 0);
    if (out.size() > UINT32_MAX) Bad("the file passes 4 GiB");
    auto le = [&](std::size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k) out[at + std::size_t(k)] = uint8_t(v >> (8 * k));
    };
    le(0, kMagic);
    le(4, uint32_t(tables_.size()));
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      const std::size_t at = 8 + 16 * i;
      le(at, tables_[i].type);
      le(at + 4, tables_[i].format);
      le(at + 8, uint32_t(tables_[i].b.size()));
      le(at + 12, uint32_t(placed[i]));
    }
    return out;
  }

 private:
  // A table edited begins with its format again, as the reader requires.
  static Table* Checked(Table& t) {
    if (t.b.size() < 4 || (uint32_t(t.b[0]) | uint32_t(t.b[1]) << 8 | uint32_t(t.b[2]) << 16 |
                           uint32_t(t.b[3]) << 24) != t.format)
      Bad("a table's format differs from the table of contents");
    return &t;
  }

  uint32_t Le(std::size_t at) const {
    if (at + 4 > src_.size()) Bad("the file ends early");
    return uint32_t(src_[at]) | uint32_t(src_[at + 1]) << 8 | uint32_t(src_[at + 2]) << 16 |
           uint32_t(src_[at + 3]) << 24;
  }

  std::span<const uint8_t> src_;
  std::vector<Table> tables_;
};

}  // namespace

std::vector<uint8_t> SplicePcf(std::span<const uint8_t> source, std::span<const GlyphEdit> edits) {
  PcfFile pcf(source);
  Table& metrics = pcf.Need(kMetrics);
  Table& bitmaps = pcf.Need(kBitmaps);
  Table* ink = pcf.Find(kInkMetrics);
  // Ink metrics that do not hold one entry a glyph (the reader never reads them) are left alone.
  if (ink != nullptr && !InkFits(*ink, MetricCount(metrics))) ink = nullptr;
  const Bounds was = BoundsOf(metrics, bitmaps, ink);
  for (const GlyphEdit& e : edits) {
    const SourceGlyph& g = e.glyph;
    const long code = !g.chars.empty() ? long(g.chars[0]) : g.code;
    const long glyph = code < 0 ? -1 : pcf.GlyphAt(code);
    if (glyph < 0) throw SpliceError(Kind::NoSuchGlyph, e.index, "no glyph at the edit's code");
    const Metric m = MetricAt(metrics, glyph);
    Metric now = m;
    SourceGlyph put;
    if (!Reframe(g, m.left, -m.descent, m.right - m.left, m.ascent + m.descent, put)) {
      // The box grown to take the glyph's pixels in; its origin and advance kept.
      int left = g.left, right = g.left + g.width, bottom = g.bottom, top = g.bottom + g.height;
      if (m.right > m.left && m.ascent + m.descent > 0) {
        left = std::min(left, m.left), right = std::max(right, m.right);
        bottom = std::min(bottom, -m.descent), top = std::max(top, m.ascent);
      }
      now = {left, right, m.advance, top, -bottom};
      for (int v : {left, right, top, bottom})
        if (!Fits(v, -32768, 32767))
          throw SpliceError(Kind::OutsideCell, e.index, "a PCF glyph's box passes 16 bits");
      Reframe(g, left, bottom, right - left, top - bottom, put);
      SetMetricGrowing(metrics, glyph, now);
    }
    PutBitmap(bitmaps, metrics, glyph, m, now, put);
    if (ink != nullptr) {
      const Metric k = InkOf(now, put.width, put.height, [&](int x, int y) { return put.Pixel(x, y); });
      SetMetricGrowing(*ink, glyph, k);
    }
  }
  const Bounds now = BoundsOf(metrics, bitmaps, ink);
  if (now != was) {
    for (Table* t : pcf.All(kAccelerators)) PutAccelerators(*t, was, now);
    for (Table* t : pcf.All(kBdfAccelerators)) PutAccelerators(*t, was, now);
  }
  return pcf.Bytes();
}

}  // namespace formats
