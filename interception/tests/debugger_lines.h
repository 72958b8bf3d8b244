// The debugger output of a test process, as a debugger would see it: each
// OutputDebugString raises an exception that a debugger, or without one a
// vectored handler, is shown first.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zorva::testing {

/// Collects the debugger lines written while it lives.
class DebuggerLines {
 public:
  DebuggerLines() noexcept {
    Lines().clear();
    handler_ = AddVectoredExceptionHandler(1, &See);
  }
  ~DebuggerLines() { RemoveVectoredExceptionHandler(handler_); }
  DebuggerLines(const DebuggerLines&) = delete;
  DebuggerLines& operator=(const DebuggerLines&) = delete;

  /// How many lines hold `text`.
  static long Count(const std::string& text) {
    return static_cast<long>(
        std::count_if(Lines().begin(), Lines().end(),
                      [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static LONG CALLBACK See(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2) {
      Lines().emplace_back(reinterpret_cast<const char*>(record.ExceptionInformation[1]),
                           static_cast<size_t>(record.ExceptionInformation[0]));
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* handler_;
};

}  // namespace zorva::testing
