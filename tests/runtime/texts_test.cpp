/*
 * Checks the length-prefixed texts and the code page 865 conversions, mostly with literal cases.
 * The text tests build a value from a string_view, edit or assign it, then compare its view, and
 * where the stored form matters they read the raw bytes, with the length at raw[0] and the
 * characters from raw[1]. The code page tests compare both directions against a glyph file that is
 * read at run time, then cover letters, lost characters and literals. The tests share no state, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "runtime/cp865.h"
#include "runtime/pstring.h"
#include "tests/support/program_end.h"

namespace {

using rt::PString;

// ---- Length-prefixed texts ----

TEST(PString, AssignmentCutsToTheMaximum) {
  // 20 is the first length past the maximum. 300 is also more than one length byte can hold (300
  // mod 256 is 44), so the cut has to come before the length is stored.
  struct Case {
    std::string text;
    std::size_t size;
  } cases[] = {{"", 0},
               {"abc", 3},
               {std::string(19, 'x'), 19},
               {std::string(20, 'y'), 19},
               {std::string(300, 'z'), 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    rt::String19 s = std::string_view(c.text);
    EXPECT_EQ(s.size(), c.size);
    EXPECT_EQ(s.view(), std::string_view(c.text).substr(0, c.size));
    EXPECT_EQ(s.raw[0], c.size);  // the length byte is the stored form
  }
  const rt::String100 long_text = std::string_view(std::string(50, 'q'));
  PString<5> short_text = long_text;
  EXPECT_EQ(short_text, "qqqqq");
  // Six characters once converted, so the cut to five drops only the '!'. Counted in UTF-8 the ø
  // would take two bytes, and the cut would fall elsewhere.
  short_text = "Prøve!"_cp;
  EXPECT_EQ(short_text, "Prøve"_cp.view());
}

TEST(PString, AnAssignmentStoresTheTextOnlyAndKeepsThePlacesPastIt) {
  // "A" stored, then an empty text of the same type assigned: the first place still holds 'A'
  // (the emptied text held "B" there, which is not part of its text).
  rt::String100 stored = std::string_view("A");
  rt::String100 emptied = std::string_view("B");
  emptied.Delete(1, 1);
  stored = emptied;
  EXPECT_EQ(stored.size(), 0u);
  EXPECT_EQ(stored.raw[1], 'A');
  // A copy of the same type starts from an empty text and takes the text only.
  const rt::String100 copy = emptied;
  EXPECT_EQ(copy.raw[1], 0);
  // From a text of another maximum, the same.
  PString<5> other = std::string_view("xyz");
  // "xyz" filled raw[1] to raw[3]; storing "q" rewrites the length and raw[1], so raw[2] keeps its
  // 'y'.
  other = PString<10>(std::string_view("q"));
  EXPECT_EQ(other.view(), "q");
  EXPECT_EQ(other.raw[2], 'y');
}

// Positions count from 1. An insert is taken from 1 to one past the last character, a delete only
// on a character that exists.
TEST(PString, InsertAndDeleteAtTheEdges) {
  struct Case {
    const char* name;
    const char* before;
    void (*edit)(PString<5>&);
    const char* after;
  } cases[] = {
      {"insert first", "abc", [](PString<5>& s) { s.Insert(1, 'x'); }, "xabc"},
      {"insert after the last", "abc", [](PString<5>& s) { s.Insert(4, 'x'); }, "abcx"},
      {"insert at 0 is ignored", "abc", [](PString<5>& s) { s.Insert(0, 'x'); }, "abc"},
      {"insert past the end is ignored", "abc", [](PString<5>& s) { s.Insert(5, 'x'); }, "abc"},
      {"insert into a full text cuts the last", "abcde", [](PString<5>& s) { s.Insert(1, 'x'); },
       "xabcd"},
      {"appending to a full text drops it", "abcde", [](PString<5>& s) { s.Insert(6, 'x'); },
       "abcde"},
      {"insert into an empty text", "", [](PString<5>& s) { s.Insert(1, 'x'); }, "x"},
      {"delete first", "abcde", [](PString<5>& s) { s.Delete(1, 1); }, "bcde"},
      {"delete last", "abcde", [](PString<5>& s) { s.Delete(5, 1); }, "abcd"},
      {"delete more than is left", "abcde", [](PString<5>& s) { s.Delete(4, 10); }, "abc"},
      {"delete at 0 is ignored", "abcde", [](PString<5>& s) { s.Delete(0, 1); }, "abcde"},
      {"delete past the end is ignored", "abcde", [](PString<5>& s) { s.Delete(6, 1); }, "abcde"},
      {"delete nothing", "abcde", [](PString<5>& s) { s.Delete(2, 0); }, "abcde"},
      {"append cuts", "abcd", [](PString<5>& s) { s.Append("xyz"); }, "abcdx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PString<5> s = std::string_view(c.before);
    c.edit(s);
    EXPECT_EQ(s.view(), c.after);
  }
}

TEST(PString, CopyAndFindStayInsideTheText) {
  const rt::String19 s = std::string_view("hello");
  EXPECT_EQ(s.Copy(2, 3), "ell");
  EXPECT_EQ(s.Copy(4, 99), "lo");
  EXPECT_EQ(s.Copy(6, 1), "");
  EXPECT_EQ(s.Copy(0, 2), "");
  // The first of the two l's is at position 3. Positions start at 1, which leaves 0 free to mean
  // not found.
  EXPECT_EQ(s.Find('l'), 3u);
  EXPECT_EQ(s.Find('z'), 0u);
}

TEST(PString, IndexPastTheMaximumIsRangeError201) {
  PString<5> s = std::string_view("abc");
  // The bound is the maximum of 5, not the current length of 3. Writing place 5 leaves the length
  // byte alone, so the view below is still "abc".
  EXPECT_EQ(ts::EndingOf([&] { s[5] = 'e'; }).code, -1);  // inside the maximum: fine
  const ts::Ending e = ts::EndingOf([&] { s[6] = 'x'; });
  EXPECT_EQ(e.code, 201);
  EXPECT_EQ(e.stderr_text, "Runtime error 201\n");
  EXPECT_EQ(s.view(), "abc");
}

// ---- Code page 865 ----

TEST(Cp865, TableAgreesWithTheLabelsOfTheBundledGlyphSource) {
  std::ifstream in(FONTEDIT_DATA_DIR "/cp865-8x8.txt");
  ASSERT_TRUE(in) << "missing " FONTEDIT_DATA_DIR "/cp865-8x8.txt";
  int lines = 0;
  std::string line;
  while (std::getline(in, line)) {
    // code 0xNN  U+XXXX ...
    if (line.rfind("code 0x", 0) != 0) continue;
    const auto label = line.find("U+");
    ASSERT_NE(label, std::string::npos) << line;
    // "code 0x" is seven characters long, so the two hex digits start at index 7.
    const int code = std::stoi(line.substr(7, 2), nullptr, 16);
    // Up to six characters are taken, and stoul stops at the first one that is not a hex digit, so
    // a shorter number followed by a space still parses.
    const auto cp = static_cast<char32_t>(std::stoul(line.substr(label + 2, 6), nullptr, 16));
    SCOPED_TRACE(line);
    EXPECT_EQ(rt::UnicodeToCp865(cp), code);
    // Code 0 is shown as a blank.
    EXPECT_EQ(rt::kCp865ToUnicode[std::size_t(code)], code == 0 ? U' ' : cp);
    ++lines;
  }
  // Without this count, a file with no matching lines would pass, since the loop would check
  // nothing.
  EXPECT_EQ(lines, 256);
}

TEST(Cp865, DanishLettersRoundTrip) {
  const std::string utf8 = "æøåÆØÅ";
  const std::string cp = rt::Utf8ToCp865(utf8);
  EXPECT_EQ(cp, "\x91\x9B\x86\x92\x9D\x8F");
  EXPECT_EQ(rt::Cp865ToUtf8(cp), utf8);
}

TEST(Cp865, CharactersWithoutACodeBecomeQuestionMarksAndAreCounted) {
  int lost = 0;
  // The euro sign is three bytes in UTF-8 but gives one question mark and counts once; the byte FF
  // can't occur in valid UTF-8 and counts as the second loss.
  EXPECT_EQ(rt::Utf8ToCp865("a€b\xFF", &lost), "a?b?");
  EXPECT_EQ(lost, 2);
}

TEST(Cp865, ControlCodesAreSymbolsOnlyWhenAsked) {
  EXPECT_EQ(rt::Cp865ToUtf8("\x01\x7F"), "☺⌂");
  EXPECT_EQ(rt::Cp865ToUtf8("\x01\x7F", false), "\x01\x7F");
}

TEST(Cp865, LiteralsConvertAtCompileTime) {
  static_assert("Prøve"_cp.view() == "\x50\x72\x9B\x76\x65");
  // Eleven letters, but twelve bytes in UTF-8, so the size shows that the ø became one byte.
  static_assert("Kørselsfejl"_cp.view().size() == 11);
  constexpr auto kEmpty = ""_cp;
  static_assert(kEmpty.view().empty());
  EXPECT_EQ(std::string_view("ÆØÅ"_cp), "\x92\x9D\x8F");
}

}  // namespace
