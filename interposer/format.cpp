#include "interposer/format.h"

#include <cstdio>
#include <memory>

namespace zorva {

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return text;
}

std::string FormatStringV(const char* format, va_list args) {
  char buffer[1024];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length >= 0 && static_cast<size_t>(length) < sizeof buffer) {
    va_end(again);
    return std::string(buffer, static_cast<size_t>(length));
  }
  // The platform runtime's vsnprintf answers -1 when the text does not
  // fit; ask for the length on its own, then format again.
  const int needed = length >= 0 ? length : _vscprintf(format, again);
  va_end(again);
  if (needed < 0) return std::string();
  std::unique_ptr<char[]> heap(new char[static_cast<size_t>(needed) + 1]);
  va_copy(again, args);
  std::vsnprintf(heap.get(), static_cast<size_t>(needed) + 1, format, again);
  va_end(again);
  return std::string(heap.get(), static_cast<size_t>(needed));
}

}  // namespace zorva
