// printf-style formatting into an owned string, never cut short.
#pragma once

#include <cstdarg>
#include <string>

namespace zorva {

/// The whole formatted text; texts under 1024 characters cost no heap
/// allocation beyond the result. A formatting error gives an empty string.
std::string FormatString(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);

}  // namespace zorva
