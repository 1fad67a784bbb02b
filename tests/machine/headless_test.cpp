/*
 * Checks scripted keyboard input in two steps: the parser that turns a script's text into events,
 * and the machine that feeds those events to a program reading the keyboard. The parser tests are
 * tables of scripts with the events or the error they must give. The machine tests share a fixture
 * that resets the global state and counts breaks; each loads a script with SetKeys and then reads
 * keys as a program would. Most of what they pin down is order: hand-queued keys before the
 * script, shots before the next key, the hook before the final break, and the program's end at the
 * wait after that.
 */
#include "console/machine/headless/headless.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "runtime/system.h"
#include "tests/support/program_end.h"
#include "tests/support/scratch.h"

namespace {

using machine::HeadlessMachine;
using machine::Key;
using machine::ScriptError;
using machine::ScriptEvent;
using Kind = ScriptEvent::Kind;
using namespace machine;  // the key names (console/machine/keys.h)

// Events written compactly: "k41.00" a key (character, scan in hex), "B" a break, "S:file" a
// shot, "P3,4" / "M3,4" / "R3,4" a press, move or release, "p3,4" / "r3,4" the right button's,
// "W3,4,-2" the wheel, "Cs" / "Cd" / "Cc" a close with its answer, "D:file" a drop; separated by
// blanks.
std::string Describe(const std::vector<ScriptEvent>& events) {
  std::ostringstream out;
  for (const ScriptEvent& e : events) {
    // The position is 0 only before the first event, so blanks stand between events and an empty
    // list gives an empty text.
    if (out.tellp() > 0) out << ' ';
    char buf[16];
    switch (e.kind) {
      case Kind::Key:
        std::snprintf(buf, sizeof buf, "k%02X.%02X", e.key.Char, e.key.Scan);
        out << buf;
        break;
      case Kind::Break:
        out << 'B';
        break;
      case Kind::Shot:
        out << "S:" << e.file;
        break;
      case Kind::Pointer: {
        // Indexed by the enum's value, so the letters must stay in the order of
        // PointerEvent::Kind; Wheel, for one, has to be value 5 to give 'W'.
        const char* kinds = "PMRprWD";
        out << kinds[int(e.pointer)] << e.x_px << ',' << e.y_px;
        // The step count is written for the wheel alone, so the other pointer events keep the
        // short "P3,4" form.
        if (e.pointer == machine::PointerEvent::Kind::Wheel) out << ',' << e.steps;
        break;
      }
      case Kind::Close:
        // The answer's value picks the letter: 0 is save, 1 discard, 2 cancel. A bare <close> is
        // expected as "Cc", the same as <close cancel>.
        out << "C"
            << "sdc"[int(e.answer)];
        break;
      case Kind::Button:
        out << "U:" << e.file;
        break;
      case Kind::Drop:
        out << "D:" << e.file;
        break;
    }
  }
  return out.str();
}

// Keys as Describe writes them.
std::string Events(std::initializer_list<Key> keys) {
  std::vector<ScriptEvent> events;
  // The braces leave the file name empty and the remaining fields at their defaults; Describe
  // reads nothing but the key for this kind.
  for (Key k : keys) events.push_back(ScriptEvent{Kind::Key, k, {}});
  return Describe(events);
}

// Names are matched in any case, line breaks in the script give no key (an Enter must be written
// <Enter>), and a '>' outside a name is an ordinary character. A <click> becomes two events, a
// press and a release at the same point.
TEST(KeyScript, GivesTheKeysItNames) {
  struct Case {
    std::string script;
    std::string events;
  } cases[] = {
      {"", ""},
      {"aZ 1", "k61.00 k5A.00 k20.00 k31.00"},
      {"æøåÆØÅ", "k91.00 k9B.00 k86.00 k92.00 k9D.00 k8F.00"},
      {"a\nb\r\nc\rd", "k61.00 k62.00 k63.00 k64.00"},
      {"\xEF\xBB\xBF"
       "a",
       "k61.00"},  // a byte-order mark is no key
      {"<Enter><esc><TAB><bS>", Events({{kCharEnter, kScanEnter},
                                        {kCharEsc, kScanEsc},
                                        {kCharTab, kScanTab},
                                        {kCharBackspace, kScanBackspace}})},
      {"<Up><Down><Left><Right><Home><End>", Events({{0, kScanUp},
                                                     {0, kScanDown},
                                                     {0, kScanLeft},
                                                     {0, kScanRight},
                                                     {0, kScanHome},
                                                     {0, kScanEnd}})},
      {"<PgUp><PgDn><Ins><Del>",
       Events({{0, kScanPgUp}, {0, kScanPgDn}, {0, kScanIns}, {0, kScanDel}})},
      {"<F1><f5><F10>", Events({{0, kScanF1}, {0, kScanF5}, {0, kScanF10}})},
      {"<C-A><c-m><C-Z>",
       Events({{CtrlChar('A'), kScanA}, {CtrlChar('M'), kScanM}, {kCharCtrlZ, kScanZ}})},
      {"<lt>>a>", "k3C.00 k3E.00 k61.00 k3E.00"},
      {"<x41><xff><x7>", "k41.00 kFF.00 k07.00"},
      {"<e3B><E47>", "k00.3B k00.47"},
      {"a<Break>b", "k61.00 B k62.00"},
      {"<shot a.png><SHOT  dir/my file.txt >", "S:a.png S:dir/my file.txt"},
      {"\t", Events({{kCharTab, 0}})},  // typed: no scan code
      {"<click 10 20><PRESS 0 343><move  719\t0 ><release 9999 9999>",
       "P10,20 R10,20 P0,343 M719,0 R9999,9999"},
      {"<rclick 3 4><RPress 5 6><rrelease 7 8><wheel 1 2 3><wheel 0 0 -99>",
       "p3,4 r3,4 p5,6 r7,8 W1,2,3 W0,0,-99"},
      {"<drop a.bdf><DROP  dir/My Font.psf >", "D:a.bdf D:dir/My Font.psf"},
      {"a<close>b<close save><Close Discard><close cancel>", "k61.00 Cc k62.00 Cs Cd Cc"},
  };
  // A refused script ends the whole test through ASSERT_TRUE, so the cases after it do not run; a
  // wrong event list only fails its own case.
  for (const auto& c : cases) {
    SCOPED_TRACE("script: " + c.script);
    std::vector<ScriptEvent> events;
    ScriptError error;
    ASSERT_TRUE(machine::ParseKeyScript(c.script, events, error)) << error.message;
    EXPECT_EQ(Describe(events), c.events);
  }
}

TEST(KeyScript, RefusesAMalformedScriptWithWhereAndWhy) {
  struct Case {
    // A std::string and not a char pointer, because one script holds a zero byte and needs its
    // length given.
    std::string script;
    int line, column;
    const char* message_part;
  } cases[] = {
      {"<Foo>", 1, 1, "unknown key name <Foo>"},
      {"ab<Enter", 1, 3, "not closed"},
      {"a\n <Up\n>", 2, 2, "not closed"},
      {"<a<Enter>", 1, 1, "not closed"},
      {"<>", 1, 1, "empty key name"},
      {"æø<bad>", 1, 3, "unknown key name <bad>"},  // columns count characters
      {"a\r\nb\rc<F11>", 3, 2, "<F11>"},
      {"<xZZ>", 1, 1, "not a hex code"},
      {"<e1>x<e1G>", 1, 6, "not a hex code"},
      {"<x100>", 1, 1, "more than FF"},
      {"<x00>", 1, 1, "<Break>"},
      {std::string("a\0", 2), 1, 2, "<Break>"},
      {"<shot>", 1, 1, "file name"},
      {"x<shot   >", 1, 2, "file name"},
      {"€", 1, 1, "U+20AC"},
      {"a\xFF"
       "b",
       1, 2, "UTF-8"},
      {"\xC1\x81", 1, 1, "UTF-8"},  // an overlong form of 'A'
      {"ab\xC3", 1, 3, "UTF-8"},    // cut in the middle of a character
      {"<click>", 1, 1, "<click X Y>"},
      {"<press 1>", 1, 1, "<press X Y>"},
      {"<move 1 2 3>", 1, 1, "<move X Y>"},
      {"<release -1 2>", 1, 1, "0 to 9999"},
      {"<click 10000 2>", 1, 1, "0 to 9999"},
      {"<click 1x 2>", 1, 1, "0 to 9999"},
      {"<close later>", 1, 1, "save, discard or cancel"},
      {"<rclick 1>", 1, 1, "<rclick X Y>"},
      {"<wheel 1 2>", 1, 1, "<wheel X Y N>"},
      {"<wheel 1 2 0>", 1, 1, "not 0"},
      {"<wheel 1 2 100>", 1, 1, "-99 to 99"},
      {"<drop>", 1, 1, "file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("script: " + c.script);
    // The list starts with one event in it, so finding it empty afterwards proves that a refused
    // parse clears what the caller passed in.
    std::vector<ScriptEvent> events{ScriptEvent{}};
    ScriptError error;
    ASSERT_FALSE(machine::ParseKeyScript(c.script, events, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, c.column);
    EXPECT_NE(error.message.find(c.message_part), std::string::npos) << error.message;
    EXPECT_TRUE(events.empty());
  }
}

// The break vector's handler, counted.
int g_breaks_handled = 0;
// The count is global because the handler takes no arguments; SetUp zeroes it so that a test sees
// only its own breaks.
void CountBreak() {
  ++g_breaks_handled;
}

// Comparing keys as text makes a failure print both codes: 'b' without a scan code reads "62.00",
// the character first.
std::string KeyText(Key k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X.%02X", k.Char, k.Scan);
  return buf;
}

// The test framework builds a new fixture, and so a new machine, for each test. The runtime state
// and the break counter are global and outlive it, which is why SetUp resets both.
class Headless : public testing::Test {
 protected:
  void SetUp() override {
    rt::System() = rt::SystemState{};
    g_breaks_handled = 0;
    m.SetBreakVector(CountBreak);
  }
  // The exit code when reading a key ended the program; -1 when a key came.
  int ExitCodeOfRead() {
    // A key that does come is used up and lost, so this fits only where the read is expected to
    // end the program.
    return ts::ExitCodeOf([this] { m.ReadKeyboard(); });
  }
  HeadlessMachine m;
};

TEST_F(Headless, HandsOutTheScriptOneKeyAtATime) {
  ASSERT_TRUE(m.SetKeys("a<Up><Enter>"));
  EXPECT_TRUE(m.KeyboardStatus());
  // Of the three events the status call moved 'a' into the queue without consuming it, which
  // leaves 2 in the script and 'a' still to be read.
  EXPECT_EQ(m.EventsLeft(), 2u);  // only the key asked for was queued
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "61.00");
  EXPECT_EQ(KeyText(m.ReadKeyboard()), KeyText({0, kScanUp}));
  EXPECT_EQ(KeyText(m.ReadKeyboard()), KeyText({kCharEnter, kScanEnter}));
  EXPECT_EQ(m.EventsLeft(), 0u);
  // Reading the last key does not count as running out; that takes one more read with nothing
  // left.
  EXPECT_FALSE(m.RanOutOfKeys());
}

TEST_F(Headless, KeysQueuedByHandComeFirst) {
  ASSERT_TRUE(m.SetKeys("b"));
  m.EnqueueKey(Key{'a', 0});
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "61.00");
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "62.00");
}

TEST_F(Headless, ABreakInTheScriptRunsTheHandlerAndQueuesTheBreakKey) {
  ASSERT_TRUE(m.SetKeys("<Break>x"));
  // The break key comes through the queue like any other key, and the script then goes on with 'x'
  // (78).
  EXPECT_EQ(KeyText(m.ReadKeyboard()), KeyText(kBreakKey));
  EXPECT_EQ(g_breaks_handled, 1);
  EXPECT_EQ(m.BreaksPressed(), 1);
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "78.00");
  EXPECT_FALSE(m.RanOutOfKeys());
}

TEST_F(Headless, RunningOutOfKeysCallsTheHookOnceThenBreaks) {
  int hook_calls = 0;
  // Starts at -1 so that a hook that never ran can be told from one that ran before any break,
  // which stores 0.
  int breaks_seen_by_hook = -1;
  m.SetOutOfKeysHook([&] {
    ++hook_calls;
    breaks_seen_by_hook = g_breaks_handled;
  });
  ASSERT_TRUE(m.SetKeys("a"));
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "61.00");

  // Given the script is used up, when the program waits, then the hook runs before the break.
  EXPECT_EQ(KeyText(m.ReadKeyboard()), KeyText(kBreakKey));
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(breaks_seen_by_hook, 0);
  EXPECT_EQ(g_breaks_handled, 1);
  EXPECT_EQ(m.BreaksPressed(), 1);
  EXPECT_TRUE(m.RanOutOfKeys());

  // A loop draining the keyboard after the break finds it empty and stops.
  EXPECT_FALSE(m.KeyboardStatus());

  // A program that ignores the break and waits on is ended with the Ctrl-C code.
  EXPECT_EQ(ExitCodeOfRead(), 255);
  // The hook and the handler belong to the first wait only; the second wait goes straight to the
  // program's end.
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(g_breaks_handled, 1);
}

TEST_F(Headless, AnEmptyScriptEndsAtTheFirstWait) {
  m.SetBreakVector(nullptr);  // nothing handles the break: the read still ends
  // An empty script is valid and has no events, so the very first read already gets the final
  // break.
  ASSERT_TRUE(m.SetKeys(""));
  EXPECT_EQ(KeyText(m.ReadKeyboard()), KeyText(kBreakKey));
  EXPECT_EQ(ExitCodeOfRead(), 255);
}

TEST_F(Headless, KeysAfterABreakAreDrainedLikeTypeAhead) {
  ASSERT_TRUE(m.SetKeys("<Break>de"));
  EXPECT_EQ(KeyText(m.ReadKeyboard()), KeyText(kBreakKey));
  int drained = 0;
  // Asking the status before each read means the loop never waits. It takes 'd' and 'e' from the
  // script, then gets false, and no final break is set off.
  while (m.KeyboardStatus()) {
    m.ReadKeyboard();
    ++drained;
  }
  EXPECT_EQ(drained, 2);
  EXPECT_FALSE(m.RanOutOfKeys());  // draining is not waiting
}

TEST_F(Headless, AMalformedScriptKeepsTheOldOne) {
  ASSERT_TRUE(m.SetKeys("q"));
  // The good keys before the bad name are not taken over either: the next read gives 'q' (71), not
  // 'o'.
  EXPECT_FALSE(m.SetKeys("ok<Nope>"));
  EXPECT_EQ(m.LastScriptError().line, 1);
  EXPECT_EQ(m.LastScriptError().column, 3);
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "71.00");
}

TEST_F(Headless, ShotsAreTakenBeforeTheNextKeyIsHandedOut) {
  ts::ScratchDir dir;
  const std::string shot = dir.File("s.txt");
  // The paths go into the script as they are, so they must not contain a '>', which would end the
  // name early.
  ASSERT_TRUE(m.SetKeys("a<shot " + shot + "><shot " + dir.File("s.gif") + ">b"));
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "61.00");
  // Reading 'a' leaves the shot behind it pending; it is taken when the next key is asked for,
  // once the program has answered 'a'.
  EXPECT_FALSE(std::filesystem::exists(shot));

  // The program shows something after 'a'; the shot then sees it.
  m.Mem().SetWord(m.TextRowAddress(0), 0x0741);
  EXPECT_EQ(KeyText(m.ReadKeyboard()), "62.00");
  EXPECT_EQ(ts::ReadAll(shot).substr(0, 2), "A\n");
  EXPECT_EQ(m.ShotsWritten(), std::vector<std::string>{shot});
  // A shot that fails, here for its file type, is recorded and the script goes on: 'b' was still
  // handed out.
  ASSERT_EQ(m.ShotErrors().size(), 1u);
  EXPECT_NE(m.ShotErrors()[0].find("s.gif"), std::string::npos);
}

TEST_F(Headless, AShotAtTheEndIsTakenBeforeTheHook) {
  ts::ScratchDir dir;
  const std::string shot = dir.File("end.pbm");
  bool shot_there_at_hook = false;
  // Looks for the file while the hook runs, since a check after the read could not tell which of
  // the two came first.
  m.SetOutOfKeysHook([&] { shot_there_at_hook = std::filesystem::exists(shot); });
  ASSERT_TRUE(m.SetKeys("<shot " + shot + ">"));
  EXPECT_EQ(KeyText(m.ReadKeyboard()), KeyText(kBreakKey));
  EXPECT_TRUE(shot_there_at_hook);
}

}  // namespace
