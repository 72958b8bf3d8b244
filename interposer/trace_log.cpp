#include "interposer/trace_log.h"

#include <share.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace zorva {
namespace {
// Absent until opened; changed only by DllMain (attach and unload), which
// the loader serialises with every other DllMain call, before any export
// can be reached and after none can be any more.
std::FILE* g_traceLog = nullptr;
}  // namespace

void OpenTraceLog(const char* pattern) noexcept {
  char name[256];
  std::snprintf(name, sizeof name, pattern, static_cast<int>(GetCurrentProcessId()));
  name[sizeof name - 1] = '\0';
  // The pattern is ASCII: each byte is its own UTF-16 unit.
  wchar_t wideName[sizeof name];
  size_t i = 0;
  for (; name[i] != '\0'; ++i) wideName[i] = static_cast<unsigned char>(name[i]);
  wideName[i] = L'\0';
  g_traceLog = _wfsopen(wideName, L"w", _SH_DENYRW);
}

void CloseTraceLog() noexcept {
  if (!g_traceLog) return;
  std::fclose(g_traceLog);
  g_traceLog = nullptr;
}

void TraceLine(const char* format, ...) noexcept {
  if (!g_traceLog) return;
  va_list args;
  va_start(args, format);
  const FormattedText line(format, args);
  va_end(args);
  if (!line.text()) return;
  // One call on the stream: under its lock, so a line is never torn.
  std::fputs(line.text(), g_traceLog);
  std::fflush(g_traceLog);
}

}  // namespace zorva
