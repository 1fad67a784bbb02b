#include "runtime/textio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rt {
namespace {

// The module's state: the two standard streams.
struct StandardStreams {
  TextRec Input;
  TextRec Output;
};
StandardStreams g_streams;

// The run-time's own device: the host's standard output, used until the console attaches.
int16_t HostFlush(TextRec& f) {
  if (f.BufPos > 0) std::fwrite(f.Buffer, 1, f.BufPos, stdout);
  std::fflush(stdout);
  f.BufPos = 0;
  return 0;
}
int16_t HostOpen(TextRec& f) {
  if (f.Mode == TextMode::Output) {
    f.InOutFunc = HostFlush;
    f.FlushFunc = HostFlush;
  }
  return 0;
}
int16_t HostClose(TextRec& f) {
  if (f.Mode == TextMode::Output && f.InOutFunc) f.InOutFunc(f);
  return 0;
}

void InitRec(TextRec& f) {
  f = TextRec{};
  f.OpenFunc = HostOpen;
  f.CloseFunc = HostClose;
}

void Put(TextRec& f, uint8_t ch) {
  if (f.BufSize == 0 || f.BufSize > kTextBufferSize) f.BufSize = kTextBufferSize;
  if (f.BufPos >= f.BufSize) f.BufPos = 0;
  f.Buffer[f.BufPos++] = ch;
  if (f.BufPos >= f.BufSize) {
    if (f.InOutFunc) f.InOutFunc(f);
    // A routine that keeps the buffer (a detached device) drops what it held.
    if (f.BufPos >= f.BufSize) f.BufPos = 0;
  }
}

void EndWrite(TextRec& f) {
  if (f.FlushFunc) f.FlushFunc(f);
}

bool Writable(const TextRec& f) { return f.Mode == TextMode::Output; }

}  // namespace

TextRec& Input() { return g_streams.Input; }
TextRec& Output() { return g_streams.Output; }

void ResetStandardStreams() {
  InitRec(g_streams.Input);
  InitRec(g_streams.Output);
}

void OpenText(TextRec& f, TextMode mode) {
  f.Mode = mode;
  f.BufPos = 0;
  f.BufEnd = 0;
  if (f.OpenFunc) f.OpenFunc(f);
}

void CloseText(TextRec& f) {
  if (f.Mode == TextMode::Closed) return;
  if (f.CloseFunc) f.CloseFunc(f);
  f.Mode = TextMode::Closed;
}

void Write(TextRec& f, std::string_view text) {
  if (!Writable(f)) return;
  for (char c : text) Put(f, static_cast<uint8_t>(c));
  EndWrite(f);
}

void WriteChar(TextRec& f, uint8_t ch) {
  if (!Writable(f)) return;
  Put(f, ch);
  EndWrite(f);
}

std::string_view FormatInt(int32_t value, int width, char (&buf)[64]) {
  width = std::clamp(width, 0, 60);
  int n = std::snprintf(buf, sizeof buf, "%*ld", width, static_cast<long>(value));
  return {buf, static_cast<std::size_t>(std::clamp(n, 0, 63))};
}

std::string_view FormatReal(double value, int width, int decimals, char (&buf)[400]) {
  // Up to the longest text there is; the widest number (1.7e38 with 20 decimals) is shorter.
  width = std::clamp(width, 0, 255);
  decimals = std::clamp(decimals, 0, 20);
  if (!std::isfinite(value)) value = 0.0;
  // The system's reals reach about 1.7e38; beyond that the text would not fit the buffer.
  value = std::clamp(value, -1.7e38, 1.7e38);
  int n = std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  return {buf, static_cast<std::size_t>(std::clamp(n, 0, 399))};
}

void WriteInt(TextRec& f, int32_t value, int width) {
  char buf[64];
  Write(f, FormatInt(value, width, buf));
}

void WriteReal(TextRec& f, double value, int width, int decimals) {
  char buf[400];
  Write(f, FormatReal(value, width, decimals, buf));
}

void WriteLn(TextRec& f, std::string_view text) {
  if (!Writable(f)) return;
  for (char c : text) Put(f, static_cast<uint8_t>(c));
  Put(f, 13);
  Put(f, 10);
  EndWrite(f);
}

}  // namespace rt
