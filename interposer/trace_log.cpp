#include "interposer/trace_log.h"

#include <share.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "interposer/format.h"

namespace zorva {
namespace {
// Absent until opened; written only during process attach, under the
// loader's lock, before any other thread can reach a writer.
std::FILE* g_traceLog = nullptr;
}  // namespace

void OpenTraceLog(const char* pattern) {
  char name[256];
  std::snprintf(name, sizeof name, pattern, static_cast<int>(GetCurrentProcessId()));
  name[sizeof name - 1] = '\0';
  g_traceLog = _fsopen(name, "w", _SH_DENYRW);
}

bool TraceLogOpen() { return g_traceLog != nullptr; }

void TraceLine(const char* format, ...) {
  if (!g_traceLog) return;
  va_list args;
  va_start(args, format);
  const std::string line = FormatStringV(format, args);
  va_end(args);
  // One call on the stream: under its lock, so a line is never torn.
  std::fputs(line.c_str(), g_traceLog);
  std::fflush(g_traceLog);
}

}  // namespace zorva
