#include "interposer/format.h"

#include <cstdio>
#include <new>

namespace zorva {
namespace {

// The length the whole text needs, or -1 on a formatting error. The
// platform runtime's vsnprintf answers -1 when a text does not fit, so it
// cannot be asked for the length; C99's answers it for a null buffer.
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
  const int written = std::vsnprintf(local_, kLocalSize, format, args);
  if (written >= 0 && static_cast<size_t>(written) < kLocalSize) {
    text_ = local_;
    length_ = static_cast<size_t>(written);
  } else {
    const int needed = written >= 0 ? written : MeasureV(format, measure);
    if (needed >= 0) {
      const size_t size = static_cast<size_t>(needed) + 1;
      heap_ = new (std::nothrow) char[size];
      if (heap_ && std::vsnprintf(heap_, size, format, again) == needed) {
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
