// UTF-8 and UTF-16 at the Windows API boundary (wide.h): a library of its
// own, so that the log can name its file without the settings loader.
#include "settings/wide.h"

#include <windows.h>

#include <memory>
#include <new>

namespace zorva::platform {

std::unique_ptr<wchar_t[]> WideFromUtf8(const char* text) noexcept {
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (count <= 0) return nullptr;
  std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[count]);
  if (!wide ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.get(), count) != count)
    return nullptr;
  return wide;
}

uint32_t Utf8FromWide(const wchar_t* text, char* buffer, uint32_t size) noexcept {
  buffer[0] = '\0';
  // The count includes the terminating NUL.
  const int count =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 1) return 0;
  if (static_cast<uint32_t>(count) > size) return static_cast<uint32_t>(count - 1);
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, buffer, static_cast<int>(size),
                          nullptr, nullptr) != count) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<uint32_t>(count - 1);
}

bool Utf8FromWide(const wchar_t* text, std::string& out) {
  const int count =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return false;
  std::string converted(static_cast<size_t>(count), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &converted[0], count, nullptr,
                          nullptr) != count)
    return false;
  converted.resize(static_cast<size_t>(count - 1));
  out.swap(converted);
  return true;
}

}  // namespace zorva::platform
