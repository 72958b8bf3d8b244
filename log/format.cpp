#include "log/format.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace zorva {
namespace {

// On Windows the platform runtime's formatting, which ZORVA_PRINTF checks
// the formats against and which renders "%p" as sixteen upper-case digits.
// std::vsnprintf is not it there: libstdc++ switches every C++ file to
// MinGW's own C99 printf, whatever the build defines, and that one prints
// "%p" in lower case.
int FormatV(char* buffer, size_t size, const char* format, va_list args) {
#ifdef _WIN32
  return _vsnprintf(buffer, size, format, args);
#else
  return std::vsnprintf(buffer, size, format, args);
#endif
}

// The length the whole text needs, or -1 on a formatting error.
int MeasureV(const char* format, va_list args) {
#ifdef _WIN32
  return _vscprintf(format, args);
#else
  return std::vsnprintf(nullptr, 0, format, args);
#endif
}

// Puts a carriage return before each line feed of the C string `text`, in
// place: from the back, so that each byte moves once and none is overwritten
// before it has moved. `text` has room for one more byte per line feed.
// Answers the new length.
size_t InsertCarriageReturns(char* text) {
  size_t length = 0;
  size_t feeds = 0;
  for (; text[length] != '\0'; ++length) {
    if (text[length] == '\n') ++feeds;
  }
  const size_t converted = length + feeds;
  size_t to = converted;
  text[to] = '\0';
  // Whatever comes before the first line feed is already in its place.
  for (size_t from = length; feeds > 0;) {
    const char c = text[--from];
    text[--to] = c;
    if (c == '\n') {
      text[--to] = '\r';
      --feeds;
    }
  }
  return converted;
}

}  // namespace

FormattedText::FormattedText(const char* format, va_list args, LineEnds ends,
                             const char* prefix) noexcept {
  const size_t before = prefix ? std::strlen(prefix) : 0;
  // A prefix's own line feeds are converted too.
  const bool feeds = before > 0 && std::memchr(prefix, '\n', before) != nullptr;
  Make(format, args, ends, prefix, before, feeds ? 0 : before);
}

FormattedText::FormattedText(const char* format, va_list args, LineEnds ends, const char* prefix,
                             size_t prefixLength) noexcept {
  Make(format, args, ends, prefix, prefix ? prefixLength : 0, prefix ? prefixLength : 0);
}

FormattedText::FormattedText(const char* format, va_list args, LineEnds ends,
                             PrefixWriter writePrefix) noexcept {
  const size_t before = writePrefix ? writePrefix(local_) : 0;
  Make(format, args, ends, local_, before, before);
}

void FormattedText::Make(const char* format, va_list args, LineEnds ends, const char* prefix,
                         size_t before, size_t converted) noexcept {
  // Each pass over the arguments needs a list of its own: a list that one
  // vsnprintf has consumed must not be read again.
  va_list measure, again;
  va_copy(measure, args);
  va_copy(again, args);
  char* text = nullptr;
  // A prefix written in place is there already.
  if (before > 0 && before < kLocalSize && prefix != local_) std::memcpy(local_, prefix, before);
  const int written =
      before < kLocalSize ? FormatV(local_ + before, kLocalSize - before, format, args) : -1;
  if (written >= 0 && static_cast<size_t>(written) < kLocalSize - before) {
    text = local_;
    length_ = before + static_cast<size_t>(written);
  } else {
    // Measured apart: what the platform runtime answers for a text that
    // did not fit is not its length (-1, or under Wine the buffer's size).
    const int needed = MeasureV(format, measure);
    if (needed >= 0) {
      const size_t size = static_cast<size_t>(needed) + 1;
      // A carriage return per byte at most, asked for now: a second block
      // could fail after the text was made.
      const size_t room =
          before + (ends == LineEnds::CrLf ? size + static_cast<size_t>(needed) : size);
      heap_ = new (std::nothrow) char[room];
      if (heap_ && before > 0) std::memcpy(heap_, prefix, before);
      if (heap_ && FormatV(heap_ + before, size, format, again) == needed) {
        text = heap_;
        length_ = before + static_cast<size_t>(needed);
      }
    }
  }
  va_end(again);
  va_end(measure);
  if (text && ends == LineEnds::CrLf) {
    // `converted` is at most the prefix's length, which the text has.
    length_ = converted + InsertCarriageReturns(text + converted);
  }
  text_ = text;
}

FormattedText::~FormattedText() { delete[] heap_; }

}  // namespace zorva
