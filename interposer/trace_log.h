// The per-process text log of Logging mode, one per library.
//
// Opened at most once, at process attach, and never closed by the library:
// every line is flushed as it is written, so the file is complete at any
// moment, even when the process is killed.
#pragma once

namespace zorva {

/// Formats `pattern` with the process id and opens that file in the
/// current directory for writing, as a text stream that nobody else may
/// open while we hold it. On failure the log stays absent, silently.
void OpenTraceLog(const char* pattern);

/// True once the log is open.
bool TraceLogOpen();

/// Writes one line (a printf format ending in "\n") when the log is open:
/// the line is formatted whole first and handed to the stream in one call,
/// so lines of different threads never mix, then flushed at once.
void TraceLine(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

}  // namespace zorva
