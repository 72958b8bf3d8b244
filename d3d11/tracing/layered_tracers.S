# The tracers of Logging mode that are frameless trampolines (tracers.cpp
# says why): the LINE entries on both architectures, and the layered-device
# ones (LAYERED) on 32-bit, whose argument counts differ between platforms.
# Each calls TraceEntryLine to write its line and fetch the platform's
# entry, then jumps to that entry with the host's arguments exactly as the
# host passed them, so the platform's own clean-up applies whatever its
# argument count (interposer/thunk.inc). An empty slot answers as the export
# does.
#include "d3d11/entries.h"
#include "interposer/thunk.inc"

.macro TRACER kind, name, slot, answer, argbytes
.ifc \kind,LINE
  LINE_THUNK Traced\name, TraceEntryLine, \slot, \answer, \argbytes
.endif
#ifdef __i386__
.ifc \kind,LAYERED
  LINE_THUNK Traced\name, TraceEntryLine, \slot, \answer, \argbytes
.endif
#endif
.endm

  .text
#define TREVAN11_TRACER(slot, name, ordinal, exported, argbytes, answer, answerText, cloud, \
                        fallback, tracer, line)                                           \
  TRACER tracer, name, slot, answer, argbytes ;
TREVAN11_ENTRIES(TREVAN11_TRACER)
