// Buffered text streams of the run-time: standard input and output are records with a mode,
// a 128-byte buffer and four device routines. A write operation puts its characters into the
// buffer (the transfer routine empties a full buffer) and calls the flush routine at its end.
// The console supplies the routines (it attaches itself to both streams at start-up).
#pragma once

#include <cstdint>
#include <string_view>

namespace rt {

enum class TextMode : uint16_t { Closed = 0xD7B0, Input = 0xD7B1, Output = 0xD7B2 };

struct TextRec;
// A device routine; returns 0 for success.
using TextFunc = int16_t (*)(TextRec& f);

inline constexpr uint16_t kTextBufferSize = 128;

struct TextRec {
  TextMode Mode = TextMode::Closed;
  uint16_t BufSize = kTextBufferSize;
  uint16_t BufPos = 0;
  uint16_t BufEnd = 0;
  uint8_t Buffer[kTextBufferSize]{};
  TextFunc OpenFunc = nullptr;
  TextFunc InOutFunc = nullptr;  // transfer: called when the buffer is full
  TextFunc FlushFunc = nullptr;  // called at the end of every write operation
  TextFunc CloseFunc = nullptr;
};

// The program's standard streams.
TextRec& Input();
TextRec& Output();

// Runs the stream's open routine (mode is set by the routine).
void OpenText(TextRec& f, TextMode mode);
// Runs the close routine and marks the stream closed.
void CloseText(TextRec& f);

// Write operations. Each ends with the flush routine. Writing to a stream that is not open for
// output does nothing.
void Write(TextRec& f, std::string_view text);
void WriteChar(TextRec& f, uint8_t ch);
// An integer right-aligned in at least `width` characters.
void WriteInt(TextRec& f, int32_t value, int width = 0);
// A real in fixed point with `decimals` digits after the point (none and no point for 0),
// right-aligned in at least `width` characters.
void WriteReal(TextRec& f, double value, int width, int decimals);
// A line write: the text, then CR LF.
void WriteLn(TextRec& f, std::string_view text = {});

// The texts the write operations produce, for callers that format without writing.
std::string_view FormatInt(int32_t value, int width, char (&buf)[64]);
std::string_view FormatReal(double value, int width, int decimals, char (&buf)[400]);

// Puts both streams back to closed records with the run-time's own routines (which write to
// the host's standard output), as at program start.
void ResetStandardStreams();

}  // namespace rt
