#include "console/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/cp865.h"
#include "runtime/system.h"

namespace machine {
namespace {

// The backend main installs: not state of a program run, since it is installed before the
// run-time starts and removed after the program ends, so no reset of the run touches it.
Machine* g_machine = nullptr;

// Offsets within the firmware segment. The blocks must not overlap: byte 53 of the first lies
// below 0x40, byte 18 of the second lands at 0x52, and the line table takes 50 bytes from 0x80.
constexpr uint16_t kGraphicsParamsOffset = 0x0000;
constexpr uint16_t kScreenParamsOffset = 0x0040;
constexpr uint16_t kLineTableOffset = 0x0080;

}  // namespace

// The trailing parentheses zero the whole array; without them the memory would start with
// indeterminate bytes.
Memory::Memory() : bytes_(new uint8_t[kSize]()) {}

// The offset of the high byte wraps within 16 bits, so a word at offset 0xFFFF takes its high byte
// from offset 0 of the same segment, not from the next paragraph.
uint16_t Memory::Word(FarPtr p) const {
  FarPtr hi{p.Segment, static_cast<uint16_t>(p.Offset + 1)};
  return static_cast<uint16_t>(Byte(p) | (Byte(hi) << 8));
}

void Memory::SetWord(FarPtr p, uint16_t value) {
  Byte(p) = static_cast<uint8_t>(value & 0xFF);
  Byte(FarPtr{p.Segment, static_cast<uint16_t>(p.Offset + 1)}) = static_cast<uint8_t>(value >> 8);
}

// Segment 0xF000 starts at 0xF0000 and its 64 KiB end exactly at kSize; one segment higher would
// run 16 bytes past the array.
uint8_t* Memory::SegmentBase(uint16_t segment) {
  if (segment > 0xF000) return nullptr;
  return bytes_.get() + (uint32_t(segment) << 4);
}

const uint8_t* Memory::SegmentBase(uint16_t segment) const {
  if (segment > 0xF000) return nullptr;
  return bytes_.get() + (uint32_t(segment) << 4);
}

void Memory::Clear() { std::fill_n(bytes_.get(), kSize, 0); }

Machine::Machine(const Config& config) : config_(config) {
  // The machine's own start: the palette and attribute the program finds. Entry 0 is a light
  // level on black, in the levels this display has; in PC text mode it is colour 7 on 0, so
  // the console's PC-style reading of the start attribute is plain light grey on black.
  uint8_t light = !config_.grey_mapping || config_.pc_text    ? 0x70
                  : config_.variant == Variant::Wide720x344 ? 0xC0
                                                             : 0x40;
  // Filled directly, not through SetTextPalette, so the count of palette sends stays 0 and no hook
  // is called during construction.
  std::fill(std::begin(palette_), std::end(palette_), light);
  // The firmware speaks palette attributes in either mode: entry 0, bit 1 always set. (Its
  // bit 2 is the blink bit, so the PC attribute 0x07 would read as a blinking one.)
  start_attribute_ = 0x02;
  WriteFirmwareData();
  // Must come after start_attribute_ is set, since outside PC text mode the blank cells take their
  // attribute from it.
  ClearTextScreen();
}

// Clears the global only if it points here, so destroying some other machine leaves the installed
// one in place.
Machine::~Machine() {
  if (g_machine == this) g_machine = nullptr;
}

void Machine::WriteFirmwareData() {
  FarPtr g{kFirmwareSegment, kGraphicsParamsOffset};
  mem_.Byte(FarPtr{g.Segment, uint16_t(g.Offset + 53)}) = config_.graphics_at_F000 ? 0 : 1;
  // With grey mapping on the 720 x 344 variant this gives 3; with grey mapping on the narrow one,
  // 1.
  uint8_t b18 = (config_.grey_mapping ? 1 : 0) | (config_.variant == Variant::Wide720x344 ? 2 : 0);
  mem_.Byte(FarPtr{kFirmwareSegment, uint16_t(kScreenParamsOffset + 18)}) = b18;
  for (int r = 0; r < kTextRows; ++r)
    mem_.SetWord(FarPtr{kFirmwareSegment, uint16_t(kLineTableOffset + 2 * r)},
                 uint16_t(r * kTextRowStride));
}

void Machine::ClearTextScreen() {
  // PC text cells hold PC attributes: light grey on black.
  const uint8_t attribute = config_.pc_text ? 0x07 : start_attribute_;
  // The character goes in the low byte because SetWord stores that first: 0x0720 in PC text mode,
  // 0x0220 otherwise.
  uint16_t blank = static_cast<uint16_t>((attribute << 8) | 0x20);
  for (int r = 0; r < kTextRows; ++r)
    for (int c = 0; c < kTextColumns; ++c) {
      FarPtr row = TextRowAddress(r);
      mem_.SetWord(FarPtr{row.Segment, uint16_t(row.Offset + 2 * c)}, blank);
    }
}

void Machine::SwitchToText() {
  graphics_mode_ = false;
  ++text_switches_;
  OnDisplayStateChanged();
}

void Machine::SwitchToGraphics(const uint8_t (&block)[3]) {
  // The bytes {0, 0x34, 0x12} give segment 0x1234.
  switch_segment_ = static_cast<uint16_t>(block[1] | (block[2] << 8));
  graphics_mode_ = true;
  ++graphics_switches_;
  OnDisplayStateChanged();
}

FarPtr Machine::GetGraphicsParameters() { return FarPtr{kFirmwareSegment, kGraphicsParamsOffset}; }
FarPtr Machine::GetScreenParameters() { return FarPtr{kFirmwareSegment, kScreenParamsOffset}; }

LineTableInfo Machine::GetTextLineTable() {
  return LineTableInfo{FarPtr{kFirmwareSegment, kLineTableOffset}, kTextSegment};
}

CursorPos Machine::GetTextCursor() const { return cursor_; }

void Machine::SetTextPalette(const uint8_t (&palette)[16]) {
  std::copy(std::begin(palette), std::end(palette), std::begin(palette_));
  ++palette_sends_;
  OnDisplayStateChanged();
}

void Machine::GetTextPalette(uint8_t (&palette)[16]) const {
  std::copy(std::begin(palette_), std::end(palette_), std::begin(palette));
}

uint8_t Machine::GetTextAttribute() const { return start_attribute_; }

void Machine::SystemConsoleOutput(uint8_t ch) {
  if (ch == 7) {
    ++bells_;
    OnBell();
  }
}

bool Machine::SystemOpenQueue(const uint8_t (&request)[16]) {
  static constexpr char kName[8] = {'V', 'P', 'C', ' ', ' ', ' ', ' ', ' '};
  // All eight bytes must match, the padding spaces included.
  return config_.pc_text && std::equal(std::begin(kName), std::end(kName), request + 8);
}

void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  cursor_start_ = start;
  cursor_end_ = end;
  OnDisplayStateChanged();
}

void Machine::SetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  page_ = page;
  cursor_ = CursorPos{column, row};
  OnDisplayStateChanged();
}

uint8_t Machine::GetVideoPage() const { return page_; }

bool Machine::InputStatus() {
  if (!HasInput()) RunIdleTask();
  return HasInput();
}

void Machine::RunIdleTask() {
  // The task may call services that wait (none does now); it never runs inside itself.
  if (idle_task_ == nullptr || in_idle_task_) return;
  in_idle_task_ = true;
  idle_task_();
  in_idle_task_ = false;
}

// On true the front item is sure to be a key, which is what TakeKey relies on. InputStatus is
// asked again after each discarded item, so a backend's override can bring in more input during
// the loop.
bool Machine::KeyboardStatus() {
  while (InputStatus()) {
    if (input_.front().kind == InputKind::Key) return true;
    input_.pop_front();
  }
  return false;
}

Key Machine::ReadKeyboard() {
  // The body is empty because any waiting or fetching of input happens in the backend's
  // InputStatus, reached through KeyboardStatus.
  while (!KeyboardStatus()) {
  }
  return TakeKey();
}

Key Machine::TakeKey() {
  Key k = input_.front().key;
  input_.pop_front();
  return k;
}

// The queue must not be empty: front() on an empty deque is undefined behaviour. The same holds
// for the Take functions.
Machine::InputKind Machine::NextInput() const { return input_.front().kind; }

PointerEvent Machine::TakePointer() {
  PointerEvent e = input_.front().pointer;
  if (e.kind == PointerEvent::Kind::Drop) dropped_file_ = std::move(input_.front().file);
  input_.pop_front();
  return e;
}

void Machine::TakeCloseRequest() { input_.pop_front(); }

// Searches the whole queue, so it also finds a request still behind keys or pointer events, and
// removes nothing.
bool Machine::CloseRequestQueued() const {
  return std::any_of(input_.begin(), input_.end(),
                     [](const Input& i) { return i.kind == InputKind::Close; });
}

CloseAnswer Machine::AskBeforeClose(const CloseQuestion&) { return CloseAnswer::Cancel; }

void Machine::SetTitle(const std::string& utf8) {
  // An unchanged title returns early, so the hook runs only for a real change.
  if (utf8 == title_) return;
  title_ = utf8;
  OnTitleChanged();
}

void Machine::SetPanel(PanelPicture picture) {
  // A picture whose bytes do not match its size would be read out of bounds: it is no panel.
  if (picture.width_px <= 0 || picture.height_px <= 0 ||
      picture.grey.size() != std::size_t(picture.width_px) * std::size_t(picture.height_px))
    picture = PanelPicture{};
  panel_ = std::move(picture);
  // Counted even when the picture was replaced by the empty one, because that too can change what
  // is shown.
  ++panel_generation_;
}

void Machine::RaiseCtrlC() { rt::CtrlCHandler(); }

void Machine::PressCtrlBreak() {
  if (break_vector_) break_vector_();
  EnqueueKey(kBreakKey);
}

int Machine::WidthPx() const { return Geometry().WidthPx; }
int Machine::HeightPx() const { return Geometry().HeightPx; }
uint16_t Machine::GraphicsSegment() const { return config_.graphics_at_F000 ? 0xF000 : 0xD000; }

int Machine::GraphicsBytes() const { return Geometry().Bytes; }

bool Machine::Pixel(int x, int y_from_top) const {
  if (x < 0 || x >= WidthPx() || y_from_top < 0 || y_from_top >= HeightPx()) return false;
  const uint8_t* base = mem_.SegmentBase(GraphicsSegment());
  return (base[StripOffset(Geometry().StripStride, x, y_from_top)] & PixelBit(x)) != 0;
}

FarPtr Machine::TextRowAddress(int row) const {
  // Rows out of range are pulled to the nearest valid one, so 30 reads as 24. Row 2 starts at
  // offset 320 in PC text mode and at 512 otherwise.
  row = std::clamp(row, 0, kTextRows - 1);
  if (config_.pc_text) return FarPtr{kPcTextSegment, uint16_t(row * kPcTextRowStride)};
  return FarPtr{kTextSegment, uint16_t(row * kTextRowStride)};
}

uint16_t Machine::TextCell(int column, int row) const {
  FarPtr p = TextRowAddress(row);
  p.Offset = static_cast<uint16_t>(p.Offset + 2 * std::clamp(column, 0, kTextColumns - 1));
  return mem_.Word(p);
}

std::vector<std::string> Machine::TextRowsUtf8() const {
  std::vector<std::string> rows;
  for (int r = 0; r < kTextRows; ++r) {
    std::string bytes;
    // Only the character byte is kept. Trimming is done before the conversion, while one byte is
    // still one cell; a blank row becomes an empty string but keeps its place in the result.
    for (int c = 0; c < kTextColumns; ++c) bytes += static_cast<char>(TextCell(c, r) & 0xFF);
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
    rows.push_back(rt::Cp865ToUtf8(bytes));
  }
  return rows;
}

// Stores the pointer without taking ownership; the caller keeps the machine alive while it is
// installed.
void Install(Machine* machine) { g_machine = machine; }

// Ends the process when nothing is installed, so callers get a valid reference without checking;
// code that may run without a machine asks HasMachine first.
Machine& TheMachine() {
  if (!g_machine) {
    std::fputs("fontedit: no machine installed\n", stderr);
    std::abort();
  }
  return *g_machine;
}

bool HasMachine() { return g_machine != nullptr; }

}  // namespace machine
