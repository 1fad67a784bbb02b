// windows: a sequence of define, open, close, raise, dispose and draw operations on the window
// library, checked after every step against a model of the screen: the background, then each
// shown window's content painted over it in stacking order. A window's content is what the
// screen showed in its rectangle after it was drawn into; the model never draws, it only
// remembers, so a step that disturbs anything outside the rectangle it may change, or a screen
// that does not come back when windows are closed, raised or disposed, is a finding.
//
// Input: a config byte (bit 0: graphics mode, else text mode; bit 1: the 560 x 256 display;
// bit 2: PC text mode; bit 3: graphics at 0xF000), then operations, each an op byte and the
// bytes it reads. Drawing goes to the top window (or to the screen when none is shown), with
// arguments inside the ranges the drawing operations are specified for.
//
// Text mode writes text through the standard text output at the console's cursor: CR, LF and
// BS move the cursor (out of the window too), BEL rings the bell, and a character stored in the
// screen's last cell scrolls the whole screen. WriteText is checked against a transcription of
// that on the screen before it; its changes outside the window, like any step's, belong to the
// window shown on top at each cell, or to the background. The window operations that write
// text themselves (erase, frames, the text block) are kept within what the model follows: in
// text mode no window reaches the screen's last cell, and titles hold none of the four codes.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "console/console.h"
#include "fuzz/support.h"
#include "graphics/display/display.h"
#include "graphics/draw/graphics.h"

namespace {

constexpr int kMaxWindows = 8;
constexpr int kMaxSteps = 48;

struct Rect {
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // units: byte columns and pixel rows, or text cells
  bool Contains(int x, int y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
};

// The screen as an array of units: the bytes of the bitmap (a byte column of a pixel row) in
// graphics mode, the character and attribute bytes of the text cells in text mode.
class Screen {
 public:
  Screen(machine::Machine& m, bool graphics) : m_(m), graphics_(graphics) {
    const gfx::DisplayState& d = gfx::Display();
    width_ = graphics ? (d.MaxX + 1) / 8 : 2 * machine::kTextColumns;
    height_ = graphics ? d.MaxY + 1 : machine::kTextRows;
  }
  int Width() const { return width_; }
  int Height() const { return height_; }

  FUZZ_MODEL std::vector<uint8_t> Read() const {
    std::vector<uint8_t> units(std::size_t(width_ * height_));
    const gfx::DisplayState& d = gfx::Display();
    for (int y = 0; y < height_; ++y) {
      uint8_t* row = units.data() + y * width_;
      if (graphics_) {
        // The strip layout: a 2-byte word per row of a 16-pixel strip, its left byte at +1.
        const uint8_t* line = d.Bitmap + 2 * (d.MaxY - y);
        for (int bx = 0; bx < width_; ++bx)
          row[bx] = line[std::size_t(bx / 2) * d.StripStride + (bx % 2 == 0 ? 1 : 0)];
      } else {
        const machine::FarPtr p = m_.TextRowAddress(y);
        for (int k = 0; k < width_; ++k)
          row[k] = m_.Mem().Byte(machine::FarPtr{p.Segment, uint16_t(p.Offset + k)});
      }
    }
    return units;
  }

  // The window's rectangle in units, cut to the screen.
  Rect Of(const gfx::WindowRec& w) const {
    const gfx::Viewport& v = w.View;
    Rect r;
    if (graphics_) {
      r = Rect{v.X / 8, (v.X + v.W) / 8, v.Y, v.Y + v.H};
    } else {
      r = Rect{2 * v.Col, 2 * (v.Col + v.Cols) + 1, v.Row, v.Row + v.Rows};
    }
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, width_ - 1);
    r.y1 = std::min(r.y1, height_ - 1);
    return r;
  }

 private:
  machine::Machine& m_;
  bool graphics_;
  int width_ = 0, height_ = 0;
};

struct Window {
  gfx::WindowPtr handle = nullptr;
  Rect rect;
  bool shown = false;
  std::vector<uint8_t> content;  // empty: the library holds no image of it (first showing next)
};

class Model {
 public:
  explicit Model(const Screen& s) : s_(s), background_(s.Read()) {}

  std::vector<Window> windows;
  std::vector<int> stack;  // shown windows, bottom first

  FUZZ_MODEL std::vector<uint8_t> Composite() const {
    std::vector<uint8_t> out = background_;
    for (int i : stack) {
      const Window& w = windows[std::size_t(i)];
      ForEach(w.rect, [&](int at, int k) { out[std::size_t(at)] = w.content[std::size_t(k)]; });
    }
    return out;
  }
  // Takes what the screen shows in the rectangle as the window's content (or, for none, the
  // background's whole screen).
  FUZZ_MODEL void Capture(Window* w, const std::vector<uint8_t>& screen) {
    if (w == nullptr) {
      background_ = screen;
      return;
    }
    w->content.assign(std::size_t((w->rect.x1 - w->rect.x0 + 1) * (w->rect.y1 - w->rect.y0 + 1)),
                      0);
    ForEach(w->rect, [&](int at, int k) { w->content[std::size_t(k)] = screen[std::size_t(at)]; });
  }
  // Takes the whole screen as it is now: each unit belongs to the window shown on top there,
  // or to the background where none is; what lies under a window is not on the screen and
  // stays as it was.
  FUZZ_MODEL void CaptureScreen(const std::vector<uint8_t>& screen) {
    std::vector<int> owner(screen.size(), -1);
    for (int i : stack) ForEach(windows[std::size_t(i)].rect, [&](int at, int) { owner[std::size_t(at)] = i; });
    for (std::size_t at = 0; at < screen.size(); ++at)
      if (owner[at] < 0) background_[at] = screen[at];
    for (int i : stack) {
      Window& w = windows[std::size_t(i)];
      ForEach(w.rect, [&](int at, int k) {
        if (owner[std::size_t(at)] == i) w.content[std::size_t(k)] = screen[std::size_t(at)];
      });
    }
  }
  // True when the two screens agree outside the rectangle.
  FUZZ_MODEL bool SameOutside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                              const Rect& r) const {
    for (int y = 0; y < s_.Height(); ++y)
      for (int x = 0; x < s_.Width(); ++x) {
        const std::size_t at = std::size_t(y * s_.Width() + x);
        if (!r.Contains(x, y) && a[at] != b[at]) {
          std::fprintf(stderr,
                       "unit %d of row %d changed from %02X to %02X outside [%d..%d] x [%d..%d]\n",
                       x, y, a[at], b[at], r.x0, r.x1, r.y0, r.y1);
          return false;
        }
      }
    return true;
  }

 private:
  template <class F>
  FUZZ_MODEL void ForEach(const Rect& r, F f) const {
    int k = 0;
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) f(y * s_.Width() + x, k++);
  }

  const Screen& s_;
  std::vector<uint8_t> background_;
};

// The text screen as units (character and attribute bytes of each cell) and the console's
// cursor, written to as the standard text output writes: a transcription of the console's
// character output.
struct TextScreen {
  std::vector<uint8_t>& units;
  int col, row;
  uint8_t attr;
  int bells = 0;

  FUZZ_MODEL void Cell(int c, int r, uint8_t ch, uint8_t a) {
    units[std::size_t(r * 2 * machine::kTextColumns + 2 * c)] = ch;
    units[std::size_t(r * 2 * machine::kTextColumns + 2 * c + 1)] = a;
  }
  FUZZ_MODEL void LineFeed() {
    if (row < machine::kTextRows - 1) {
      ++row;
      return;
    }
    const std::size_t line = 2 * machine::kTextColumns;
    std::copy(units.begin() + long(line), units.begin() + long(line * machine::kTextRows),
              units.begin());
    for (int c = 0; c < machine::kTextColumns; ++c) Cell(c, machine::kTextRows - 1, ' ', attr);
  }
  FUZZ_MODEL void Put(uint8_t ch) {
    switch (ch) {
      case 13: col = 0; return;
      case 10: LineFeed(); return;
      case 8: if (col > 0) --col; return;
      case 7: ++bells; return;
      default: break;
    }
    Cell(col, row, ch, attr);
    if (col == machine::kTextColumns - 1) {
      col = 0;
      LineFeed();
    } else {
      ++col;
    }
  }
};

// What text-mode WriteText(col, row, s) in the current window makes of the screen: the
// letters mapped, the text cut at the window's right edge, nothing below its last row; then
// the cursor placed at the cell (left where it was when the cell is off the screen) and the
// text written there.
FUZZ_MODEL void ModelWriteText(TextScreen& t, int col, int row, std::string_view s) {
  if (s.empty()) return;
  const gfx::DrawingState& d = gfx::Drawing();
  std::string text(s.substr(0, 100));
  if (const uint8_t mapping = gfx::Windows().TextCharMapping; mapping != 0) {
    static constexpr char kDanish[] = "\x91\x9B\x86\x92\x9D\x8F", kNational[] = "{|}[\\]";
    const char* from = mapping == 1 ? kDanish : kNational;
    const char* to = mapping == 1 ? kNational : kDanish;
    for (char& ch : text)
      for (int k = 0; k < 6; ++k)
        if (ch == from[k]) {
          ch = to[k];
          break;
        }
  }
  if (int(text.size()) + col > d.Cols + 1) text.resize(std::size_t(std::max(d.Cols + 1 - col, 0)));
  if (row > d.Rows) return;
  const int x = d.Col + col, y = d.Row + row;
  if (x >= 0 && x < machine::kTextColumns && y >= 0 && y < machine::kTextRows) {
    t.col = x;
    t.row = y;
  }
  for (char ch : text) t.Put(uint8_t(ch));
}

// The text block of windows shown with their text: Rows + 1 texts of Cols + 1 bytes for any
// window on the screen, in text mode or in the graphics mode's cells (up to 90 x 43), the
// length bytes and characters an arbitrary pattern.
const uint8_t* TextBlock() {
  static const std::vector<uint8_t> kBlock = [] {
    std::vector<uint8_t> b(std::size_t(gfx::kMaxHeightPx / 8 + 1) * (gfx::kMaxWidthPx / 8 + 1));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(32 + (i * 7) % 90);
    return b;
  }();
  return kBlock.data();
}

machine::Machine& MachineFor(int config) {
  static std::array<std::unique_ptr<machine::Machine>, 8> machines;
  if (!machines[config]) {
    machine::Config c;
    c.variant = (config & 1) ? machine::Variant::Narrow560x256 : machine::Variant::Wide720x344;
    c.pc_text = (config & 2) != 0;
    c.graphics_at_F000 = (config & 4) != 0;
    machines[config] = std::make_unique<machine::Machine>(c);
  }
  return *machines[config];
}

class Run {
 public:
  Run(fz::Input& in, machine::Machine& m, bool graphics)
      : in_(in), m_(m), graphics_(graphics), screen_(m, graphics), model_(screen_) {}

  void Step() {
    const uint8_t op = in_.Byte();
    switch (op % 6) {
      case 0:
        Define(op);
        break;
      case 1:
        Open();
        break;
      case 2:
        Close();
        break;
      case 3:
        Dispose();
        break;
      case 4:
        Draw();
        break;
      default:
        Settings();
        break;
    }
    const std::vector<uint8_t> now = screen_.Read(), want = model_.Composite();
    if (now != want) model_.SameOutside(want, now, Rect{});  // says where
    FUZZ_CHECK(now == want);
  }

 private:
  // A window of the model, chosen by the input; null when there is none.
  Window* Pick() {
    if (model_.windows.empty()) return nullptr;
    return &model_.windows[in_.Byte() % model_.windows.size()];
  }
  Window* Top() {
    return model_.stack.empty() ? nullptr : &model_.windows[std::size_t(model_.stack.back())];
  }
  int IndexOf(const Window* w) const { return int(w - model_.windows.data()); }
  void Unstack(const Window* w) { std::erase(model_.stack, IndexOf(w)); }
  void ExpectCurrent(const Window* w) const {
    const gfx::WindowState& s = gfx::Windows();
    FUZZ_CHECK(s.CurrentWindow == (w != nullptr ? w->handle : s.ScreenWindow));
  }

  void Define(uint8_t op) {
    if (model_.windows.size() == kMaxWindows) return;
    const gfx::DisplayState& d = gfx::Display();
    Window w;
    const int how = (op / 6) % 3;
    if (how == 0 && graphics_) {
      const int x1 = in_.Range(-16, d.MaxX), y1 = in_.Range(-16, d.MaxY);
      const int x2 = in_.Range(std::max(x1, 1), d.MaxX + 16),
                y2 = in_.Range(std::max(y1, 0), d.MaxY + 16);
      gfx::DefineWindowPixels(w.handle, int16_t(x1), int16_t(x2), int16_t(y1), int16_t(y2));
    } else {
      // The pixel rectangle of a window defined in cells always uses the graphics geometry:
      // on the 560-pixel display, text columns 70..79 have no pixels, and a window wholly
      // there is refused (LibraryError 7).
      const int max_col = std::min<int>(d.MaxCol, d.MaxX / 8),
                max_row = std::min<int>(d.MaxRow, d.MaxY / 8);
      const int c1 = in_.Range(-2, max_col), r1 = in_.Range(-2, max_row);
      int c2 = in_.Range(std::max(c1, 0), d.MaxCol + 2), r2 = in_.Range(std::max(r1, 0), d.MaxRow + 2);
      // In text mode the window's own text would reach the screen's last cell and scroll it.
      if (!graphics_ && c2 >= d.MaxCol && r2 >= d.MaxRow) {
        if (r1 < d.MaxRow)
          r2 = d.MaxRow - 1;
        else if (c1 < d.MaxCol)
          c2 = d.MaxCol - 1;
        else
          return;
      }
      // A text window's frame takes two more columns and rows, and must stay off the last cell
      // too.
      const bool text_fits = c2 + 2 <= d.MaxCol && r2 + 2 <= d.MaxRow &&
                             (graphics_ || c2 + 2 < d.MaxCol || r2 + 2 < d.MaxRow);
      if (how == 2 && text_fits)
        gfx::DefineTextWindow(w.handle, int16_t(c1), int16_t(c2), int16_t(r1), int16_t(r2),
                              TextBlock());
      else
        gfx::DefineWindow(w.handle, int16_t(c1), int16_t(c2), int16_t(r1), int16_t(r2));
    }
    w.rect = screen_.Of(*w.handle);
    model_.windows.push_back(std::move(w));
  }

  void Open() {
    Window* w = Pick();
    if (w == nullptr) return;
    const std::vector<uint8_t> before = model_.Composite();
    gfx::OpenWindow(w->handle);
    if (w->shown) {
      Unstack(w);
    } else if (w->content.empty()) {
      // First showing: erased, framed and written inside its rectangle, nothing else.
      const std::vector<uint8_t> now = screen_.Read();
      FUZZ_CHECK(model_.SameOutside(before, now, w->rect));
      model_.Capture(w, now);
    }
    w->shown = true;
    model_.stack.push_back(IndexOf(w));
    ExpectCurrent(w);
  }

  void Close() {
    Window* w = Pick();
    if (w == nullptr) return;
    gfx::CloseWindow(w->handle);
    if (w->shown) {
      Unstack(w);
      w->shown = false;
      if (w->handle->Options & gfx::kOptionDropImage) w->content.clear();
    }
    ExpectCurrent(Top());
  }

  void Dispose() {
    Window* w = Pick();
    if (w == nullptr) return;
    gfx::DisposeWindow(w->handle);
    Unstack(w);
    const int gone = IndexOf(w);
    model_.windows.erase(model_.windows.begin() + gone);
    for (int& i : model_.stack)
      if (i > gone) --i;
    ExpectCurrent(Top());
  }

  // Draws into the top window, or into the screen when no window is shown.
  void Draw() {
    Window* w = Top();
    gfx::WindowPtr target = w != nullptr ? w->handle : gfx::Windows().ScreenWindow;
    gfx::SelectWindow(target);
    const gfx::DrawingState& d = gfx::Drawing();
    const std::vector<uint8_t> before = screen_.Read();
    const uint8_t what = in_.Byte();
    switch (what % 5) {
      case 0:
        gfx::EraseWindow();
        break;
      case 1: {
        const int col = in_.Range(0, std::max<int>(d.Cols, 0) + 3);
        const int row = in_.Range(0, std::max<int>(d.Rows, 0) + 2);
        const std::string_view s = in_.Take(in_.Byte() % 120);
        if (graphics_) {
          gfx::WriteText(int16_t(col), int16_t(row), s);
          break;
        }
        std::vector<uint8_t> want = before;
        const machine::CursorPos at = m_.GetTextCursor();
        const int bells = m_.Bells();
        gfx::WriteText(int16_t(col), int16_t(row), s);
        // The attribute the console translated the window's colour to.
        TextScreen t{want, at.Column, at.Row, con::Console().MachineAttribute};
        ModelWriteText(t, col, row, s);
        const std::vector<uint8_t> now = screen_.Read();
        if (now != want) model_.SameOutside(want, now, Rect{});  // says where
        FUZZ_CHECK(now == want);
        FUZZ_CHECK(m_.Bells() - bells == t.bells);
        if (!s.empty() && row <= d.Rows) {
          const machine::CursorPos end = m_.GetTextCursor();
          FUZZ_CHECK(end.Column == t.col && end.Row == t.row);
        }
        model_.CaptureScreen(now);
        return;
      }
      case 2: {
        // The caller keeps x1 <= W, y1 <= H, x2 >= 0 and y2 >= 0, which keeps the outline in
        // the window only when the window has room inside its frame.
        if (!graphics_ || d.W < 0 || d.H < 0) return;
        const int x1 = in_.Range(-8, d.W), y1 = in_.Range(-8, d.H);
        const int x2 = in_.Range(0, d.W + 8), y2 = in_.Range(0, d.H + 8);
        gfx::DrawRectangle(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
        break;
      }
      case 3:
        gfx::DrawBoxFrame();
        break;
      default:
        if (!graphics_) return;
        gfx::DrawLineFrame();
        break;
    }
    const std::vector<uint8_t> now = screen_.Read();
    if (w != nullptr) FUZZ_CHECK(model_.SameOutside(before, now, w->rect));
    model_.Capture(w, now);
  }

  // Draw mode and fill, colour, title and options of a window; none changes the screen.
  void Settings() {
    Window* w = Pick();
    if (w == nullptr) return;
    const uint8_t what = in_.Byte();
    switch (what % 4) {
      case 0: {
        const uint8_t mode = in_.Byte();
        gfx::SetWindowColours(w->handle, mode == 2 ? 255 : mode, in_.Byte());
        break;
      }
      case 1: {
        const uint8_t index = in_.Byte() % 16;
        gfx::SetColourEntry(index, in_.Byte() & 7, in_.Byte() & 7);
        gfx::SetWindowColourIndex(w->handle, index);
        break;
      }
      case 2: {
        std::string title(in_.Take(in_.Byte() % 40));
        // A box frame writes its title through the text output (see the top of the file).
        if (!graphics_)
          for (char& ch : title)
            if (ch == 7 || ch == 8 || ch == 10 || ch == 13) ch = '?';
        gfx::SetWindowTitle(w->handle, title);
        break;
      }
      default: {
        uint8_t options = in_.Byte() & (gfx::kOptionText | gfx::kOptionDropImage |
                                        gfx::kOptionLineFrame | gfx::kOptionBoxFrame);
        if (!graphics_) options &= uint8_t(~gfx::kOptionLineFrame);
        // Text shown on a first showing needs the window's text block.
        if (w->handle->TextBlock == nullptr) options &= uint8_t(~gfx::kOptionText);
        gfx::SetWindowOptions(w->handle, options);
        break;
      }
    }
  }

  fz::Input& in_;
  machine::Machine& m_;
  bool graphics_;
  Screen screen_;
  Model model_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fz::Scratch scratch;
  static const bool kFontsLoaded = [] {
    const std::vector<char> f = fz::ReadData("8x8font.SET");
    return fz::WriteFile(scratch.File("8x8font.SET"), f.data(), f.size());
  }();
  FUZZ_CHECK(kFontsLoaded);
  fz::Input in(data, size);
  const uint8_t config = in.Byte();
  const bool graphics = (config & 1) != 0;
  machine::Machine& m = MachineFor((config >> 1) & 7);

  gfx::ResetGraphics();
  ts::Boot(m);
  const fz::HeapGivenBack heap_back;
  {
    fz::InFolder folder(scratch.Path());  // the library's start reads the system font
    FUZZ_CHECK(fz::ExitCodeOf([] { gfx::InitGraphicsLibrary(0); }) == -1);
  }
  if (graphics) gfx::EnterGraphics();

  Run run(in, m, graphics);
  const int code = fz::ExitCodeOf([&] {
    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) run.Step();
  });
  if (code != -1) {
    // The library ended the program: its message is on the text screen.
    for (int row = 0; row < 3; ++row) std::fprintf(stderr, "%s\n", ts::TextRow(m, row).c_str());
  }
  FUZZ_CHECK(code == -1);
  gfx::ResetGraphics();
  return 0;
}
