/*
 * Runs the text output routines against a device made of logging stubs and compares what the
 * device was handed. Opening the stream lets Open put Transfer and Flush into the record; a write
 * then fills the record's buffer, and the stubs log its bytes and empty it when they are called.
 * The log is global and outlives a test, so it is cleared in SetUp and before a check that needs
 * it empty. The last test leaves the stubs and sends text through the standard output stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/textio.h"

namespace {

using rt::TextMode;
using rt::TextRec;

// A device that logs what each routine was handed: "transfer:<bytes>", "flush:<bytes>".
std::vector<std::string> g_log;

// Takes BufPos bytes by count, so a zero byte would not end the text, and sets BufPos to 0, as a
// device does that has consumed the buffer.
std::string Held(TextRec& f) {
  std::string s(reinterpret_cast<const char*>(f.Buffer), f.BufPos);
  f.BufPos = 0;
  return s;
}
int16_t Transfer(TextRec& f) {
  g_log.push_back("transfer:" + Held(f));
  return 0;
}
int16_t Flush(TextRec& f) {
  g_log.push_back("flush:" + Held(f));
  return 0;
}
int16_t Open(TextRec& f) {
  f.InOutFunc = Transfer;
  f.FlushFunc = Flush;
  return 0;
}
int16_t Close(TextRec&) {
  g_log.push_back("close");
  return 0;
}

class Streams : public testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    f.OpenFunc = Open;
    f.CloseFunc = Close;
    rt::OpenText(f, TextMode::Output);
  }
  TextRec f;
};

TEST_F(Streams, EveryWriteOperationEndsWithTheFlushRoutine) {
  struct Case {
    const char* name;
    void (*write)(TextRec&);
    const char* flushed;
  } cases[] = {
      {"Write", [](TextRec& f) { rt::Write(f, "ab"); }, "flush:ab"},
      {"WriteChar", [](TextRec& f) { rt::WriteChar(f, 'c'); }, "flush:c"},
      {"WriteInt", [](TextRec& f) { rt::WriteInt(f, 42); }, "flush:42"},
      {"WriteReal", [](TextRec& f) { rt::WriteReal(f, 1.5, 0, 1); }, "flush:1.5"},
      {"WriteLn", [](TextRec& f) { rt::WriteLn(f, "ok"); }, "flush:ok\r\n"},
      {"WriteLn, empty", [](TextRec& f) { rt::WriteLn(f); }, "flush:\r\n"},
      {"Write, empty", [](TextRec& f) { rt::Write(f, ""); }, "flush:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    c.write(f);
    // A log of exactly one entry also shows that the short text caused no transfer and that the
    // flush ran once, even when there was nothing to write.
    EXPECT_EQ(g_log, std::vector<std::string>{c.flushed});
  }
}

TEST_F(Streams, AFullBufferGoesToTheTransferRoutine) {
  // The buffer holds 128 bytes, so of these 130 the first 128 go to Transfer and the last 2 are
  // left for Flush.
  rt::Write(f, std::string(130, 'x'));
  EXPECT_EQ(g_log, (std::vector<std::string>{"transfer:" + std::string(128, 'x'), "flush:xx"}));
}

// The width is a minimum and never cuts. Rounding comes before padding: -1.26 with one decimal
// becomes "-1.3", four characters, and three blanks bring it to 7.
TEST_F(Streams, NumbersAreRightAlignedInTheirWidth) {
  struct Case {
    void (*write)(TextRec&);
    const char* text;
  } cases[] = {
      {[](TextRec& f) { rt::WriteInt(f, 42, 5); }, "   42"},
      {[](TextRec& f) { rt::WriteInt(f, -42, 5); }, "  -42"},
      {[](TextRec& f) { rt::WriteInt(f, 12345, 2); }, "12345"},  // wider than the field
      {[](TextRec& f) { rt::WriteInt(f, -2147483647 - 1, 0); }, "-2147483648"},
      {[](TextRec& f) { rt::WriteReal(f, 3.14159, 8, 2); }, "    3.14"},
      {[](TextRec& f) { rt::WriteReal(f, -1.26, 7, 1); }, "   -1.3"},
      {[](TextRec& f) { rt::WriteReal(f, 0.999, 5, 2); }, " 1.00"},
      {[](TextRec& f) { rt::WriteReal(f, 1234.5, 0, 3); }, "1234.500"},
      {[](TextRec& f) { rt::WriteReal(f, 7.0, 3, 0); }, "  7"},  // no point without decimals
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    g_log.clear();
    c.write(f);
    EXPECT_EQ(g_log, std::vector<std::string>{std::string("flush:") + c.text});
  }
}

TEST_F(Streams, AClosedStreamWritesNothing) {
  rt::CloseText(f);
  EXPECT_EQ(g_log, std::vector<std::string>{"close"});
  g_log.clear();
  rt::Write(f, "lost");
  rt::WriteChar(f, 'x');
  rt::WriteInt(f, 1, 3);
  rt::WriteReal(f, 1.0, 3, 1);
  rt::WriteLn(f, "lost");
  EXPECT_TRUE(g_log.empty());
  rt::CloseText(f);  // closing twice runs the routine once
  EXPECT_TRUE(g_log.empty());
}

TEST(StandardStreams, WriteToTheHostUntilTheConsoleAttaches) {
  rt::ResetStandardStreams();
  rt::OpenText(rt::Output(), TextMode::Output);
  testing::internal::CaptureStdout();
  rt::WriteLn(rt::Output(), "hej");
  // More bytes than one buffer of 128 holds, so the text has to cross a full buffer and still
  // arrive whole.
  rt::Write(rt::Output(), std::string(200, 'z'));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hej\r\n" + std::string(200, 'z'));
  rt::ResetStandardStreams();
}

}  // namespace
