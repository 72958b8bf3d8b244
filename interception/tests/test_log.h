// The trace log of a test process, opened anew for each step a test checks
// and read back whole once it is closed.
#pragma once

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "log/trace_log.h"

namespace zorva::testing {

/// The log's name pattern: in the temporary folder, with the process id,
/// so that test runs at the same time never share a log.
inline const std::string& TestLogPattern() {
  static const std::string pattern = [] {
    char folder[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(sizeof folder, folder);
    std::string escaped;
    for (DWORD i = 0; i < length && i < sizeof folder; ++i) {
      escaped += folder[i];
      if (folder[i] == '%') escaped += '%';  // the pattern is a format
    }
    return escaped + "trace_test_%05d.log";
  }();
  return pattern;
}

inline std::string TestLogName() {
  char name[MAX_PATH + 64];
  std::snprintf(name, sizeof name, TestLogPattern().c_str(),
                static_cast<int>(GetCurrentProcessId()));
  return name;
}

/// The log's size now; its attributes can be read while it is held.
inline long TestLogSize() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(TestLogName().c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<long>(data.nFileSizeLow);
}

inline void StartLog() {
  DeleteFileA(TestLogName().c_str());
  OpenTraceLog(TestLogPattern().c_str());
}

/// Closes the log and answers what it holds.
inline std::string EndLog() {
  CloseTraceLog();
  std::ifstream file(TestLogName(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  file.close();
  DeleteFileA(TestLogName().c_str());
  return text.str();
}

}  // namespace zorva::testing
