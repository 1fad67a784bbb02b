// What the fuzz targets share: a scratch folder to work in, a fresh start of the run-time for
// every input, and the check that turns a broken expectation into a finding.
//
// Header-only, so that every target links only the library it tests.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Boot (a fresh run-time, console and graphics unit on a machine), as the tests use it.
#include "fontlib/fonts/fonts.h"
#include "tests/support/exit_code.h"
#include "tests/support/system.h"

namespace fz {

// A finding: the message on standard error, then abort, which libFuzzer reports as a crash
// (and the regression replay as a failed test).
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}
#define FUZZ_CHECK(cond)                                \
  do {                                                  \
    if (!(cond)) ::fz::Fail(#cond, __FILE__, __LINE__); \
  } while (false)

// For a target's own reference code (a plain model of what the library must do): coverage of
// the model is no guide for the fuzzer and only slows it down.
#if defined(__clang__)
#define FUZZ_MODEL __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_MODEL
#endif

// A folder of this process's own, removed at the end; on tmpfs when there is one, as the font
// layer syncs every file it writes. It is not made the current folder (libFuzzer keeps relative
// paths of its corpus and artifacts); targets name their files with File().
class Scratch {
 public:
  Scratch() {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    if (const char* t = std::getenv("FONTEDIT_FUZZ_TMP")) base = t;
    std::string pattern = base + "/fontedit-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      Fail("cannot make a scratch folder", __FILE__, __LINE__);
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& Path() const { return dir_; }
  std::string File(const char* name) const { return (dir_ / name).string(); }

  // Empties the folder (a run must not see what the one before it left).
  void Clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec))
      std::filesystem::remove_all(e.path(), ec);
  }

 private:
  std::filesystem::path dir_;
};

// Makes a folder current for the length of a scope, for code that names its files without a
// folder (libFuzzer keeps relative paths of its corpus and artifacts, so never for longer).
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& dir) : back_(open(".", O_RDONLY | O_DIRECTORY)) {
    if (back_ < 0 || chdir(dir.c_str()) != 0)
      Fail("cannot enter the scratch folder", __FILE__, __LINE__);
  }
  ~InFolder() {
    if (fchdir(back_) != 0) std::abort();
    close(back_);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  int back_;
};

// The bytes of a bundled file of data/.
inline std::vector<char> ReadData(const char* name) {
  std::ifstream in(std::string(FUZZ_DATA_DIR) + "/" + name, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) Fail("cannot read a bundled file of data/", __FILE__, __LINE__);
  return bytes;
}

// Writes bytes to a file; false when it cannot.
inline bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

using ts::ExitCodeOf;

// Gives the fonts and the whole heap back at the end of a run: nothing outlives a run
// (libFuzzer counts a block kept to the next run as a leak).
struct HeapGivenBack {
  HeapGivenBack() = default;
  HeapGivenBack(const HeapGivenBack&) = delete;
  HeapGivenBack& operator=(const HeapGivenBack&) = delete;
  ~HeapGivenBack() {
    font::ResetFonts();
    rt::ResetHeap();
  }
};

// Reads little-endian values off the front of the input; past its end everything is 0.
class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::size_t Left() const { return Empty() ? 0 : size_ - pos_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int16_t Int16() {
    const uint8_t lo = Byte();
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (Byte() << 8)));
  }
  // A value in lo..hi (lo when hi < lo).
  int Range(int lo, int hi) {
    if (hi < lo) return lo;
    const int span = hi - lo + 1;
    const int v = span > 256 ? static_cast<uint16_t>(Int16()) : Byte();
    return lo + v % span;
  }
  std::string_view Take(std::size_t n) {
    n = std::min(n, Left());
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace fz
