// The per-process text log of Logging mode, one per library.
//
// Opened at most once per load of the library, at process attach, in the
// folder the settings name (the current directory when they name none),
// and written by one of two writers, as the settings choose:
//
//   Direct (the default): each line formatted whole on the writer's stack,
//     its line ends made CR LF there, and handed to the system in one
//     WriteFile of its own. Nothing is buffered and no lock of ours is
//     taken, so the file is complete at any moment, even when the process
//     is killed; each line costs a system call.
//   Kept ("Cloud/Log/Keep", whichever writer is named): the head and the
//     newest lines in a file of a bounded size (kept_log.h); a normal end
//     rewrites it as a plain log. When it cannot start (no memory for its
//     head's view or its table) no line is written: a log asked to be
//     bounded is never written unbounded.
//   Mapped: the same lines copied into the file mapped into memory
//     (MappedLog), at the cost of a memory copy; a kill leaves a NUL tail
//     and at most one torn line per writing thread. When there is no room
//     for its table of chunks, the direct writer writes the file instead.
//
// With "Cloud/Log/Times" each line after the attach line starts with its
// time and thread (line_prefix.h), formatted into the same text, so it is
// still one write. A normally ended log has the same bytes from either. Both stop at the
// first write that does not go in whole (a full disk), so that the log is
// whole lines up to where it stopped; the stop, and a log that cannot be
// opened, are said on the debugger output (DebuggerNote). Nothing here
// throws.
#pragma once

#include <cstdint>

#include "log/format.h"

namespace zorva {

/// How the log is written, as the library's settings chose.
struct TraceLogOptions {
  /// The mapped writer ("Cloud/Log/Writer": "Mapped"); else the direct one.
  bool mapped = false;
  /// A full path, created with its parents if missing; null or empty: the
  /// current directory.
  const char* folder = nullptr;
  /// "Cloud/Log/Keep": the kept writer (kept_log.h) with a ring of this
  /// many MiB, in place of either writer above; 0: not kept.
  uint64_t keepMiB = 0;
};

/// Formats `pattern` with the process id and creates that file in the
/// options' folder, or empties it if it is there, for writing, shared
/// with nobody: no other open of it, not even for reading, succeeds while we
/// hold it. The handle is not inherited by child processes. On failure the
/// log stays absent, and a note names the path and the error.
void OpenTraceLog(const char* pattern, const TraceLogOptions& options = {}) noexcept;

/// Closes the log when the host unloads the library: the next load in the
/// same process opens the same name anew. When the process ends
/// (`processEnding`), only the mapped writer's log is closed, its file cut
/// to its lines; the direct writer's handle is left to the system.
void CloseTraceLog(bool processEnding = false) noexcept;

/// The open log's full path, or null when no log is open: what the
/// tracing keeps beside it is named after it.
const wchar_t* TraceLogFileName() noexcept;

/// Writes one line (a printf format ending in "\n") when the log is open:
/// the line is formatted whole first, each "\n" written as "\r\n", and the
/// whole line goes to the file at once, so lines of different threads never
/// mix and the line is in the file before the caller goes on. A line that
/// cannot be formatted is dropped; a write that fails or comes up short
/// stops the log (said once on the debugger output), the part of the line
/// that went in is cut off again, and the caller sees nothing of it.
void TraceLine(const char* format, ...) noexcept ZORVA_PRINTF(1, 2);

/// Turns the time prefix of the lines on or off ("Cloud/Log/Times"; the
/// form is in line_prefix.h). Turned on, it takes the performance counter
/// now as the time 0 of the lines written after it; off (the default), the
/// lines are written as they always were. Called by DllMain at the attach,
/// before any export can be reached, and by tests.
void SetTraceTimes(bool on) noexcept;

/// True while the time prefix is on: the tracers then also write what only
/// a timed log has (the session's header, results of failed presents, the
/// window-mode changes).
bool TraceTimes() noexcept;

/// Microseconds since the time prefix's time 0, by the lines' own clock
/// (0 while times are off): what a present hook takes a frame's time from.
uint64_t TraceMicroseconds() noexcept;

/// A present for the whole session's counters of a kept log
/// (SessionCounters in kept_log.h): a frame, timed from the one before
/// when the lines carry times, or a failed present. Nothing without a
/// kept log.
void CountTracedPresent(long result) noexcept;

}  // namespace zorva
