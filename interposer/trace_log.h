// The per-process text log of Logging mode, one per library.
//
// Opened at most once per load of the library, at process attach, and
// written under one rule: each line formatted whole on the writer's stack,
// its line ends made CR LF there, and handed to the system in one WriteFile
// of its own. Nothing is buffered here and no lock of ours is taken, so the
// file is complete at any moment, even when the process is killed. Nothing
// here throws.
#pragma once

#include "interposer/format.h"

namespace zorva {

/// Formats `pattern` with the process id and creates that file in the
/// current directory, or empties it if it is there, for writing, shared
/// with nobody: no other open of it, not even for reading, succeeds while we
/// hold it. The handle is not inherited by child processes. On failure the
/// log stays absent, silently.
void OpenTraceLog(const char* pattern) noexcept;

/// Closes the log, when the host unloads the library: the next load in the
/// same process opens the same name anew.
void CloseTraceLog() noexcept;

/// Writes one line (a printf format ending in "\n") when the log is open:
/// the line is formatted whole first, each "\n" written as "\r\n", and the
/// whole line goes to the file in one WriteFile, so lines of different
/// threads never mix and the line is in the file before the caller goes on.
/// A line that cannot be formatted is dropped; a failed write is not
/// reported.
void TraceLine(const char* format, ...) noexcept ZORVA_PRINTF(1, 2);

}  // namespace zorva
