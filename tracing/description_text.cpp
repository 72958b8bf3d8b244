#include "tracing/description_text.h"

#include <cstdarg>
#include <cstring>

namespace zorva {

DescriptionText FormatString(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  const FormattedText formatted(format, args);
  va_end(args);
  DescriptionText result;
  if (formatted.text() && formatted.length() < DescriptionText::kCapacity) {
    std::memcpy(result.text_, formatted.text(), formatted.length() + 1);
  }
  return result;
}

DescriptionText DescriptionText::Of(const char* text) noexcept {
  DescriptionText result;
  const size_t length = std::strlen(text);
  if (length < kCapacity) std::memcpy(result.text_, text, length + 1);
  return result;
}

}  // namespace zorva
