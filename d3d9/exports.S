# The exports of Trevan9, one thunk each through the ActiveTable; and the
# entries of Logging mode: for every entry a forwarder through the
# SystemTable (Forward + name), which writes nothing, and a trampoline
# that writes the entry's line first (Line + name), which call tracing
# puts in the table where its selection names the entry
# (interposer/thunk.inc).
#include "d3d9/entries.h"
#include "interposer/thunk.inc"

  .text
#define TREVAN9_EXPORT(slot, name, ordinal, exported, argbytes, answer, ...) \
  THUNK name, ActiveTable, slot, answer, argbytes ;
TREVAN9_ENTRIES(TREVAN9_EXPORT)
#define TREVAN9_LOGGING(slot, name, ordinal, exported, argbytes, answer, ...) \
  THUNK Forward##name, SystemTable, slot, answer, argbytes ;                  \
  LINE_THUNK Line##name, TraceEntryLine, slot, answer, argbytes ;
TREVAN9_ENTRIES(TREVAN9_LOGGING)
