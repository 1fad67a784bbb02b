// Line by line through a text file, LF, CR LF or CR ends, with the line number for messages.
// A line longer than kMaxLineBytes is refused with its number: no font's line comes near it,
// and a reader that copies or splits a line would otherwise take memory by the file's size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/font.h"

namespace formats {

inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// Error for line `number` of `name`, longer than kMaxLineBytes.
[[noreturn]] inline void RefuseLongLine(const std::string& name, long number) {
  throw Error(name, number,
              "the line is longer than " + std::to_string(kMaxLineBytes) +
                  " bytes, more than any font has: the file is damaged");
}

class TextLines {
 public:
  TextLines(std::string_view text, const std::string& name) : text_(text), name_(name) {
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);  // a byte-order mark
  }
  // Moves to the next line; false at the end, where Number() stays at the last line. Throws
  // Error for a line longer than kMaxLineBytes.
  bool Next() {
    if (pos_ >= text_.size()) return false;
    const std::size_t end = text_.find_first_of("\r\n", pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    ++number_;
    if (stop - pos_ > kMaxLineBytes) RefuseLongLine(name_, number_);
    line_ = text_.substr(pos_, stop - pos_);
    pos_ = stop;
    if (pos_ < text_.size()) {
      if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    return true;
  }
  std::string_view Line() const { return line_; }
  long Number() const { return number_; }

 private:
  std::string_view text_;
  const std::string& name_;
  std::string_view line_;
  std::size_t pos_ = 0;
  long number_ = 0;
};

}  // namespace formats
