#include "interposer/format.h"

#include <cstdio>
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

}  // namespace

FormattedText::FormattedText(const char* format, va_list args) noexcept {
  // Each pass over the arguments needs a list of its own: a list that one
  // vsnprintf has consumed must not be read again.
  va_list measure, again;
  va_copy(measure, args);
  va_copy(again, args);
  const int written = FormatV(local_, kLocalSize, format, args);
  if (written >= 0 && static_cast<size_t>(written) < kLocalSize) {
    text_ = local_;
    length_ = static_cast<size_t>(written);
  } else {
    // Measured apart: what the platform runtime answers for a text that
    // did not fit is not its length (-1, or under Wine the buffer's size).
    const int needed = MeasureV(format, measure);
    if (needed >= 0) {
      const size_t size = static_cast<size_t>(needed) + 1;
      heap_ = new (std::nothrow) char[size];
      if (heap_ && FormatV(heap_, size, format, again) == needed) {
        text_ = heap_;
        length_ = static_cast<size_t>(needed);
      }
    }
  }
  va_end(again);
  va_end(measure);
}

FormattedText::~FormattedText() { delete[] heap_; }

}  // namespace zorva
