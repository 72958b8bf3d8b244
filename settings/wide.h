// UTF-8 and UTF-16 at the Windows API boundary: paths are UTF-8 everywhere
// else, and the wide functions are the ones that reach every file name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zorva::platform {

/// The UTF-16 of a NUL-terminated UTF-8 text, NUL-terminated; null when the
/// text is not valid UTF-8 or there is no memory for it. Never throws.
std::unique_ptr<wchar_t[]> WideFromUtf8(const char* text) noexcept;

/// The UTF-8 of a NUL-terminated UTF-16 text into `buffer` (always
/// NUL-terminated, empty unless the whole text fits); returns its length in
/// bytes: 0 when it cannot be converted, `size` or more when it does not fit.
uint32_t Utf8FromWide(const wchar_t* text, char* buffer, uint32_t size) noexcept;

/// The UTF-8 of a NUL-terminated UTF-16 text; false when it cannot be
/// converted. May throw std::bad_alloc.
bool Utf8FromWide(const wchar_t* text, std::string& out);

}  // namespace zorva::platform
