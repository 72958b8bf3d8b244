// The library's voice for the decisions it takes silently: a log that
// cannot be opened, a log write that came up short, an object left
// untraced, a hook that cannot be written. Each is one line on the debugger
// output, where a developer attached to the game (or a tool that watches
// that output) sees it and an operator can be told; the game sees nothing.
#pragma once

#include "log/format.h"

namespace zorva {

/// Names the library that every note comes from ("Trevan11"); the library
/// sets it first thing at process attach. Until then notes say "Trevan".
/// `name` must live as long as the library (a literal of its description).
void SetDebuggerNoteSource(const char* name) noexcept;

/// Writes one line to the debugger output with OutputDebugStringW: the
/// library's name, ": ", the formatted text (UTF-8, printf-style, no line
/// end of its own) and a line end. For a decision that leaves every result
/// as it was: it never shows a box, never changes an error code the caller
/// can see (the thread's last error is kept), never throws and never blocks
/// on anything of ours, so it may be called from any thread, a tracer or a
/// hook, or DllMain. Cheap enough for a rare event, not for one per call:
/// say each decision once (the first untraced object of a kind, the first
/// short write), not at every occurrence.
///
///   DebuggerNote("the log \"%s\" cannot be opened (error %lu)", path, error);
///   DebuggerNote("%s %p is left untraced: its table is not the one traced", kind, object);
void DebuggerNote(const char* format, ...) noexcept ZORVA_PRINTF(1, 2);

}  // namespace zorva
