# The eleven exports of Trevan9, one thunk each through the ActiveTable, and
# the forwarders of Logging mode, one thunk each through the SystemTable.
#include "d3d9/entries.h"
#include "interposer/thunk.inc"

  .text
#define TREVAN9_EXPORT(slot, name, answer, argbytes) \
  THUNK name, ActiveTable, slot, answer, argbytes ;
TREVAN9_ENTRIES(TREVAN9_EXPORT)
#define TREVAN9_FORWARDER(slot, name, answer, argbytes) \
  THUNK Forward##name, SystemTable, slot, answer, argbytes ;
TREVAN9_ENTRIES(TREVAN9_FORWARDER)
