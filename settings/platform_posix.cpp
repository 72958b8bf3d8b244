// POSIX side of the settings loader's platform operations, so that the
// loader's decisions build, run and are tested natively.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace zorva::platform {

// There are no companion libraries and no debugger output here.
void LoadCompanionLibraries() {}
void DebugOutput(const char*) {}

uint32_t HostExecutablePath(char* buffer, uint32_t size) {
  const ssize_t length = readlink("/proc/self/exe", buffer, size);
  if (length <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[static_cast<size_t>(length) < size ? length : size - 1] = '\0';
  return static_cast<uint32_t>(length);
}

bool ReadEnvironment(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (!text) return false;
  value.assign(text);
  return true;
}

std::FILE* OpenFile(const char* path, const char* mode) noexcept { return std::fopen(path, mode); }

int64_t StreamSize(std::FILE* stream) {
  if (fseeko(stream, 0, SEEK_END) != 0) return -1;
  const int64_t size = ftello(stream);
  if (fseeko(stream, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace zorva::platform
