// Length-prefixed texts with a fixed maximum, laid out as the system stores them: one length
// byte, then N character bytes (cp865). Assignment cuts to N. Character indexes are 1-based
// as in the texts' own algorithms; index 0 is the length byte.
#pragma once

#include <algorithm>
#include <concepts>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

[[noreturn]] void RunError(int code);

template <std::size_t N>
struct PString {
  static_assert(N >= 1 && N <= 255, "a length byte holds at most 255");
  std::array<uint8_t, N + 1> raw{};

  constexpr PString() = default;
  // A copy takes the length and the text only: the places past the length keep what was
  // stored there last, as the system's text assignment leaves them.
  constexpr PString(const PString& other) { CopyText(other); }
  constexpr PString& operator=(const PString& other) {
    CopyText(other);
    return *this;
  }
  constexpr PString(std::string_view bytes) { Assign(bytes); }  // NOLINT: texts convert freely
  template <std::size_t M>
  constexpr PString(const PString<M>& other) {  // NOLINT
    Assign(other.view());
  }
  // Any text-like value with a view() of its bytes, such as a "..."_cp literal.
  template <class T>
    requires requires(const T& t) {
      { t.view() } -> std::convertible_to<std::string_view>;
    }
  constexpr PString(const T& text) {  // NOLINT
    Assign(text.view());
  }
  template <std::size_t M>
  constexpr PString& operator=(const PString<M>& other) {
    Assign(other.view());
    return *this;
  }
  constexpr PString& operator=(std::string_view bytes) {
    Assign(bytes);
    return *this;
  }
  template <class T>
    requires requires(const T& t) {
      { t.view() } -> std::convertible_to<std::string_view>;
    }
  constexpr PString& operator=(const T& text) {
    Assign(text.view());
    return *this;
  }

  static constexpr std::size_t capacity() { return N; }
  constexpr std::size_t size() const { return raw[0]; }
  constexpr bool empty() const { return raw[0] == 0; }
  constexpr const char* data() const { return reinterpret_cast<const char*>(raw.data() + 1); }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  // Character i (1..N); a range check failure is the run-time's error 201, never a stray write.
  constexpr uint8_t& operator[](std::size_t i) {
    if (i > N) RunError(201);
    return raw[i];
  }
  constexpr uint8_t operator[](std::size_t i) const {
    if (i > N) RunError(201);
    return raw[i];
  }

  constexpr void Assign(std::string_view bytes) {
    std::size_t n = std::min(bytes.size(), N);
    for (std::size_t i = 0; i < n; ++i) raw[i + 1] = static_cast<uint8_t>(bytes[i]);
    raw[0] = static_cast<uint8_t>(n);
  }
  // The length byte and the characters it counts, from a text of the same maximum.
  constexpr void CopyText(const PString& other) {
    for (std::size_t i = 1; i <= other.raw[0]; ++i) raw[i] = other.raw[i];
    raw[0] = other.raw[0];
  }
  constexpr void SetLength(std::size_t n) { raw[0] = static_cast<uint8_t>(std::min(n, N)); }
  constexpr void Clear() { raw[0] = 0; }
  // Appends, dropping what would pass N.
  constexpr void Append(std::string_view bytes) {
    for (char c : bytes) {
      if (size() >= N) return;
      raw[++raw[0]] = static_cast<uint8_t>(c);
    }
  }
  constexpr void Append(uint8_t ch) {
    if (size() < N) raw[++raw[0]] = ch;
  }
  // Inserts ch before character pos (1-based; pos = size()+1 appends); the text is cut at N.
  constexpr void Insert(std::size_t pos, uint8_t ch) {
    if (pos < 1 || pos > size() + 1) return;
    std::size_t n = std::min(size() + 1, N);
    for (std::size_t i = n; i > pos; --i) raw[i] = raw[i - 1];
    if (pos <= N) raw[pos] = ch;
    raw[0] = static_cast<uint8_t>(n);
  }
  // Deletes count characters from pos (1-based); out-of-range parts are ignored.
  constexpr void Delete(std::size_t pos, std::size_t count) {
    if (pos < 1 || pos > size() || count == 0) return;
    count = std::min(count, size() - pos + 1);
    for (std::size_t i = pos; i + count <= size(); ++i) raw[i] = raw[i + count];
    raw[0] = static_cast<uint8_t>(size() - count);
  }
  // Copy(Text, start, count) of the texts' algorithms: empty when start is past the end.
  std::string_view Copy(std::size_t start, std::size_t count) const {
    if (start < 1 || start > size()) return {};
    return view().substr(start - 1, count);
  }
  std::size_t Find(uint8_t ch) const {
    for (std::size_t i = 1; i <= size(); ++i)
      if (raw[i] == ch) return i;
    return 0;
  }

  template <std::size_t M>
  bool operator==(const PString<M>& other) const {
    return view() == other.view();
  }
  bool operator==(std::string_view other) const { return view() == other; }
};

using String19 = PString<19>;
using String100 = PString<100>;
using String255 = PString<255>;

}  // namespace rt
