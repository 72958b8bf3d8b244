// What the benchmarks of both libraries share under Wine: where the library
// under test, its system twin and its attach floor are, the settings files,
// the floor of a traced call's line, the attach rows, and a quick run.
// Windows only; header-only, as compare.h is.
#pragma once

#include <stdlib.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "log/format.h"

namespace zorva::bench {

inline int g_rounds = 31;
inline int g_scale = 1;  // divides the work of a round in a quick run
inline volatile SIZE_T g_sink;

/// `quick` after the part: a few short rounds, to see that all of it works.
inline void TakeQuick(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[2], "quick") == 0) {
    g_rounds = 3;
    g_scale = 100;
  }
}

struct Paths {
  char here[MAX_PATH], ours[MAX_PATH], system[MAX_PATH], floor[MAX_PATH];
};

/// The library beside the benchmark as `dll` (ours), the system's library of
/// that name, and the attach floor `floorDll` beside it.
inline Paths FindPaths(const char* dll, const char* floorDll) {
  Paths p;
  GetModuleFileNameA(nullptr, p.here, MAX_PATH);
  *std::strrchr(p.here, '\\') = '\0';
  std::snprintf(p.ours, sizeof p.ours, "%s\\%s", p.here, dll);
  std::snprintf(p.floor, sizeof p.floor, "%s\\%s", p.here, floorDll);
  GetSystemDirectoryA(p.system, MAX_PATH);
  std::snprintf(p.system + std::strlen(p.system), MAX_PATH - std::strlen(p.system), "\\%s", dll);
  return p;
}

inline void WriteSettingsFile(const char* name, const char* text) {
  std::FILE* file = std::fopen(name, "w");
  std::fputs(text, file);
  std::fclose(file);
}

/// A file opened as the trace log opens its own (no sharing, CREATE_ALWAYS).
inline HANDLE OpenLikeTheLog(const char* name) {
  return CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

/// The floor of a traced call's line: formatted as the log formats it (the
/// same bytes, CR LF), then one WriteFile.
inline void FloorLine(HANDLE file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const zorva::FormattedText line(format, args, zorva::LineEnds::CrLf);
  va_end(args);
  DWORD written;
  if (line.text())
    WriteFile(file, line.text(), static_cast<DWORD>(line.length()), &written, nullptr);
}

// --- attach: LoadLibrary + FreeLibrary ------------------------------------

inline double MicrosecondsPerLoad(const char* path, const char* settings) {
  _putenv_s("ZORVA_CONFIG", settings);
  const double start = Now();
  HMODULE module = LoadLibraryA(path);
  if (module) FreeLibrary(module);
  return module ? (Now() - start) * 1e6 : -1;
}

/// An attach case: its name in the row, and the settings file it loads
/// with ("" none).
struct AttachCase {
  const char* name;
  const char* settings;
};

inline void AttachRows(const Paths& paths, const char* library, const char* when,
                       const std::vector<AttachCase>& cases) {
  std::vector<Run> runs = {[&] { return MicrosecondsPerLoad(paths.floor, ""); }};
  for (const AttachCase& c : cases) {
    runs.push_back([&paths, &c] { return MicrosecondsPerLoad(paths.ours, c.settings); });
  }
  const auto t = Interleave(g_rounds * 3, runs);
  const double floor = Quartiles(t[0]).median;
  for (size_t i = 0; i < cases.size(); ++i) {
    PrintRow(std::string("attach ") + when + ", " + cases[i].name + ": " + library + " / floor",
             RatioOf(t[i + 1], t[0]), "-", Pair(Quartiles(t[i + 1]).median, floor, "us"));
  }
}

/// The attach part: each case cold (nothing of the platform's graphics
/// loaded yet, as a game starts), then warm (the companions and the system
/// library held by the host: only the library's own work is left).
inline int AttachPart(const Paths& paths, const char* library,
                      const std::vector<AttachCase>& cases) {
  if (GetFileAttributesA("CloudProperties.json") != INVALID_FILE_ATTRIBUTES) {
    std::printf("attach: set-up failed (a CloudProperties.json in the working folder)\n");
    return 1;
  }
  AttachRows(paths, library, "(cold)", cases);
  LoadLibraryA("pdh.dll");
  LoadLibraryA("ole32.dll");
  LoadLibraryA(paths.system);
  AttachRows(paths, library, "(warm)", cases);
  return 0;
}

}  // namespace zorva::bench
