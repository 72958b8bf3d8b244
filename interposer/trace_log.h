// The per-process text log of Logging mode, one per library.
//
// Opened at most once per load of the library, at process attach, and
// written under one rule: each line formatted whole, handed to the stream in
// one call and flushed at once, so that the file is complete at any moment,
// even when the process is killed. Nothing here throws.
#pragma once

#include "interposer/format.h"

namespace zorva {

/// Formats `pattern` with the process id and opens that file in the
/// current directory for writing, as a text stream that nobody else may
/// open while we hold it. On failure the log stays absent, silently.
void OpenTraceLog(const char* pattern) noexcept;

/// Closes the log, when the host unloads the library: the next load in the
/// same process opens the same name anew.
void CloseTraceLog() noexcept;

/// Writes one line (a printf format ending in "\n") when the log is open:
/// the line is formatted whole first and handed to the stream in one call,
/// so lines of different threads never mix, then flushed at once. A line
/// that cannot be formatted is dropped.
void TraceLine(const char* format, ...) noexcept ZORVA_PRINTF(1, 2);

}  // namespace zorva
