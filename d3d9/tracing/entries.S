# The entries of Logging mode: for every entry a forwarder through the
# library's SystemTable (Forward + name), which writes nothing, and a
# trampoline that writes the entry's line first (Line + name, through
# TraceEntryLine of tracers.cpp), which call tracing puts in the table
# where its selection names the entry (interposer/thunk.inc). In the
# tracing's library, whose set-up puts them in the table, so that its tests
# call the very code the library runs.
#include "d3d9/entries.h"
#include "interposer/thunk.inc"

  .text
#define TREVAN9_LOGGING(slot, name, ordinal, exported, argbytes, answer, ...) \
  THUNK Forward##name, SystemTable, slot, answer, argbytes ;                  \
  LINE_THUNK Line##name, TraceEntryLine, slot, answer, argbytes ;
TREVAN9_ENTRIES(TREVAN9_LOGGING)
