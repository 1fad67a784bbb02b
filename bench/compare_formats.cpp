// The font converter beside FreeType and pcf2bdf, for bench/compare: the same form of line as
// fontedit_compare's,
//
//   NAME ours VALUE UNIT peer VALUE UNIT ratio R
//
// each pair measured as interleaved batches (ours, peer, ...) after a warm-up of each, the
// medians of 11 printed, ratio = our time / the peer's (below 1: we are faster).
//
//   bdf_read_vs_freetype    reading a BDF into the font a conversion holds (formats::ReadFont)
//                           against FT_New_Face + FT_Done_Face of the same file, in MB a second
//   convert_pcf_vs_pcf2bdf  the whole process `fontedit-font convert F.pcf F.bdf` against
//                           `pcf2bdf -o F.bdf F.pcf`, the PCF made by bdftopcf from the BDF
//
// Arguments: the BDF, fontedit-font, and an empty scratch folder the caller removes. Without
// pcf2bdf or bdftopcf on the PATH the second line says so instead.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/bdf.h"
#include "formats/formats.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 11;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "compare_formats: %s\n", what.c_str());
  std::exit(1);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One batch: its seconds.
double Time(const std::function<void()>& batch) {
  const auto start = Clock::now();
  batch();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figure {
  double ours, peer;  // seconds a batch
};

Figure Interleaved(const std::function<void()>& ours, const std::function<void()>& peer) {
  Time(ours);
  Time(peer);
  std::vector<double> a, b;
  for (int i = 0; i < kRepetitions; ++i) {
    a.push_back(Time(ours));
    b.push_back(Time(peer));
  }
  return {Median(a), Median(b)};
}

// A whole process, waited for; its output thrown away.
void Run(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid < 0) Fail("cannot fork");
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(args[0] + " failed");
}

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

void BdfReadVsFreeType(const fs::path& bdf) {
  const double mb = double(fs::file_size(bdf)) / 1e6;
  constexpr int kReads = 5;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) Fail("FreeType does not start");
  const Figure f = Interleaved(
      [&] {
        for (int i = 0; i < kReads; ++i) {
          formats::Report report;
          const formats::Font font = formats::ReadFont(bdf.string(), formats::kBdfFormat, {}, report);
          if (font.Count() == 0) Fail("no glyphs read");
        }
      },
      [&] {
        for (int i = 0; i < kReads; ++i) {
          FT_Face face = nullptr;
          if (FT_New_Face(lib, bdf.c_str(), 0, &face) != 0) Fail("FreeType cannot open " + bdf.string());
          FT_Done_Face(face);
        }
      });
  FT_Done_FreeType(lib);
  std::printf("bdf_read_vs_freetype ours %.3g MB/s peer %.3g MB/s ratio %.3f\n",
              mb * kReads / f.ours, mb * kReads / f.peer, f.ours / f.peer);
  std::fflush(stdout);
}

void ConvertPcfVsPcf2bdf(const fs::path& bdf, const std::string& tool, const fs::path& dir) {
  if (!OnPath("pcf2bdf") || !OnPath("bdftopcf")) {
    std::printf("convert_pcf_vs_pcf2bdf not measured: %s is not installed (Debian: %s)\n",
                OnPath("pcf2bdf") ? "bdftopcf" : "pcf2bdf", OnPath("pcf2bdf") ? "xfonts-utils" : "pcf2bdf");
    return;
  }
  const std::string pcf = (dir / "font.pcf").string();
  Run({"bdftopcf", "-o", pcf, bdf.string()});
  const std::string ours_out = (dir / "ours.bdf").string(), peer_out = (dir / "peer.bdf").string();
  constexpr int kRuns = 5;
  const Figure f = Interleaved(
      [&] {
        for (int i = 0; i < kRuns; ++i) Run({tool, "convert", pcf, ours_out});
      },
      [&] {
        for (int i = 0; i < kRuns; ++i) Run({"pcf2bdf", "-o", peer_out, pcf});
      });
  std::printf("convert_pcf_vs_pcf2bdf ours %.3g ms peer %.3g ms ratio %.3f\n", f.ours / kRuns * 1e3,
              f.peer / kRuns * 1e3, f.ours / f.peer);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fontedit_compare_formats BDF FONTEDIT_FONT SCRATCH_DIR\n");
    return 2;
  }
  const fs::path bdf = fs::absolute(argv[1]);
  const std::string tool = fs::absolute(argv[2]).string();
  BdfReadVsFreeType(bdf);
  ConvertPcfVsPcf2bdf(bdf, tool, fs::absolute(argv[3]));
  return 0;
}
