// Windows side of the settings loader's platform operations.
#include <objbase.h>
#include <pdh.h>
#include <stdlib.h>
#include <windows.h>

#include <memory>

#include "platform.h"

namespace zorva::platform {

void LoadCompanionLibraries() {
  DWORD version = 0;
  PdhGetDllVersion(&version);
  if (HINSTANCE library = CoLoadLibrary(nullptr, FALSE)) CoFreeLibrary(library);
}

uint32_t HostExecutablePath(char* buffer, uint32_t size) {
  buffer[0] = '\0';
  const DWORD length = GetModuleFileNameA(nullptr, buffer, size);
  buffer[size - 1] = '\0';  // older systems leave a cut-short path unterminated
  return length;
}

void DebugOutput(const char* text) { OutputDebugStringA(text); }

bool ReadEnvironment(const char* name, std::string& value) {
  size_t needed = 0;
  getenv_s(&needed, nullptr, 0, name);
  if (needed == 0) return false;
  std::unique_ptr<char[]> buffer(new char[needed]);
  if (getenv_s(&needed, buffer.get(), needed, name) != 0) return false;
  value.assign(buffer.get());
  return true;
}

int64_t StreamSize(std::FILE* stream) {
  if (_fseeki64(stream, 0, SEEK_END) != 0) return -1;
  const int64_t size = _ftelli64(stream);
  if (_fseeki64(stream, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace zorva::platform
