// keys: the input as a key script run through the whole editor on the headless machine, in a
// scratch folder that holds the two bundled fonts and nothing else at the start of every run.
//
// Every run must end normally: by "Afslut" (0) or by the script running out (Ctrl-Break, 255);
// a run-time error, a library error or a sanitizer report is a finding. Afterwards every file
// in the folder (the editor writes only font files, under any name) must load.
//
// Scripts the notation refuses are passed over. So that a run stays in its folder and stays
// short, the harness drops the "/" key (no path can leave the folder) and <shot FILE> events,
// and runs at most kMaxKeys keys.
#include <vector>

#include "app/app.h"
#include "console/machine/headless/headless.h"
#include "fontlib/fonts/fonts.h"
#include "fuzz/support.h"
#include "graphics/draw/graphics.h"
#include "menu/menu.h"
#include "runtime/cp865.h"

namespace {

constexpr std::size_t kMaxKeys = 400;

// The library state a run leaves behind. RunProgram has given the heap back by then, so the
// modules' pointers into it are only forgotten, never freed.
void ForgetRun() {
  gfx::Windows() = gfx::WindowState{};
  gfx::Drawing() = gfx::DrawingState{};
  font::ResetFonts();
  menu::ResetMenu();
  machine::Install(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fz::Scratch scratch;
  static const std::vector<char> kSystemFont = fz::ReadData("8x8font.SET");
  static const std::vector<char> kNormal = fz::ReadData("normal.set");

  std::vector<machine::ScriptEvent> events;
  machine::ScriptError error;
  if (!machine::ParseKeyScript(std::string_view(reinterpret_cast<const char*>(data), size), events,
                               error))
    return 0;
  std::vector<machine::ScriptEvent> keys;
  for (const machine::ScriptEvent& e : events) {
    if (keys.size() == kMaxKeys) break;
    if (e.kind == machine::ScriptEvent::Kind::Shot) continue;
    if (e.kind == machine::ScriptEvent::Kind::Key && e.key.Char == '/') continue;
    keys.push_back(e);
  }

  scratch.Clear();
  fz::InFolder in(scratch.Path());
  FUZZ_CHECK(fz::WriteFile("8x8font.SET", kSystemFont.data(), kSystemFont.size()));
  FUZZ_CHECK(fz::WriteFile("normal.set", kNormal.data(), kNormal.size()));

  int code = 0;
  {
    machine::HeadlessMachine m;
    m.SetScript(std::move(keys));
    machine::Install(&m);
    code = rt::RunProgram(app::FontEditorBody);
    FUZZ_CHECK(!rt::System().RunErrorRaised);
    FUZZ_CHECK(code == 0 || code == 255);
    ForgetRun();
  }

  // Every file the run left must be a font the loader takes.
  machine::Machine check{machine::Config{}};
  for (const auto& f : std::filesystem::directory_iterator(scratch.Path())) {
    FUZZ_CHECK(f.is_regular_file());
    const std::string name = rt::Utf8ToCp865(f.path().filename().string());
    ts::Boot(check);
    font::ResetFonts();
    bool failed = true;
    FUZZ_CHECK(fz::ExitCodeOf([&] { font::LoadFont(1, name, failed); }) == -1);
    if (failed) std::fprintf(stderr, "the editor left %s, which does not load\n", name.c_str());
    FUZZ_CHECK(!failed);
  }
  font::ResetFonts();
  rt::ResetHeap();  // nothing outlives a run (libFuzzer counts a kept block as a leak)
  machine::Install(nullptr);
  return 0;
}
