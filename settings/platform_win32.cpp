// Windows side of the settings loader's platform operations.
#include <objbase.h>
#include <pdh.h>
#include <stdlib.h>
#include <windows.h>

#include <memory>
#include <new>

#include "platform.h"
#include "wide.h"

namespace zorva::platform {

void LoadCompanionLibraries() {
  DWORD version = 0;
  PdhGetDllVersion(&version);
  if (HINSTANCE library = CoLoadLibrary(nullptr, FALSE)) CoFreeLibrary(library);
}

uint32_t HostExecutablePath(char* buffer, uint32_t size) {
  buffer[0] = '\0';
  // The wide path can be longer than MAX_PATH; the buffer grows until the
  // whole path fits, up to the longest path the platform has.
  constexpr DWORD kLongestPath = 32768;
  for (DWORD capacity = MAX_PATH;; capacity *= 2) {
    std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[capacity]);
    if (!wide) return 0;
    const DWORD length = GetModuleFileNameW(nullptr, wide.get(), capacity);
    if (length == 0) return 0;
    if (length < capacity) return Utf8FromWide(wide.get(), buffer, size);
    if (capacity >= kLongestPath) return size;  // cut short: counts as unknown
  }
}

// The bytes as they are: UTF-8 for a path outside the ASCII range.
void DebugOutput(const char* text) { OutputDebugStringA(text); }

// The process's environment, not the C run time's copy of it: the run
// time copies the block once, when it starts, so a launcher that sets the
// variable with SetEnvironmentVariableW afterwards (and then loads the
// game's library) would go unseen.
bool ReadEnvironment(const char* name, std::string& value) {
  const std::unique_ptr<wchar_t[]> wideName = WideFromUtf8(name);
  if (!wideName) return false;
  // The count with the NUL, then the value; another thread may change the
  // value in between, and then the count is asked for again.
  DWORD capacity = GetEnvironmentVariableW(wideName.get(), nullptr, 0);
  for (int attempt = 0; capacity != 0 && attempt < 4; ++attempt) {
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[capacity]);
    if (!buffer) return false;
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wideName.get(), buffer.get(), capacity);
    if (length < capacity) {
      // 0 with no error is a value that is defined and empty.
      if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      buffer[length] = L'\0';
      // A value that is not valid UTF-16 names no file that can be opened.
      return Utf8FromWide(buffer.get(), value);
    }
    capacity = length;
  }
  return false;
}

std::FILE* OpenFile(const char* path, const char* mode) noexcept {
  const std::unique_ptr<wchar_t[]> widePath = WideFromUtf8(path);
  const std::unique_ptr<wchar_t[]> wideMode = WideFromUtf8(mode);
  if (!widePath || !wideMode) return nullptr;
  return _wfopen(widePath.get(), wideMode.get());
}

int64_t StreamSize(std::FILE* stream) {
  if (_fseeki64(stream, 0, SEEK_END) != 0) return -1;
  const int64_t size = _ftelli64(stream);
  if (_fseeki64(stream, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace zorva::platform
