# The exports of Trevan9, one thunk each through the ActiveTable
# (interposer/thunk.inc). The entries of Logging mode are the tracing's
# (tracing/entries.S).
#include "d3d9/entries.h"
#include "interposer/thunk.inc"

  .text
#define TREVAN9_EXPORT(slot, name, ordinal, exported, argbytes, answer, ...) \
  THUNK name, ActiveTable, slot, answer, argbytes ;
TREVAN9_ENTRIES(TREVAN9_EXPORT)
