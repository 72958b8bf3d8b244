// The eleven entry points of d3d9.dll, in slot order (not ordinal order):
// X(slot, name). The cloud runtime library exports each as "Cloud" + name.
// Included by C++ and by the assembler, so it holds nothing but the list.
#pragma once

#define TREVAN9_ENTRIES(X)             \
  X(0, Direct3DCreate9)                \
  X(1, Direct3DCreate9Ex)              \
  X(2, DebugSetMute)                   \
  X(3, Direct3DShaderValidatorCreate9) \
  X(4, D3DPERF_BeginEvent)             \
  X(5, D3DPERF_EndEvent)               \
  X(6, D3DPERF_GetStatus)              \
  X(7, D3DPERF_SetOptions)             \
  X(8, D3DPERF_QueryRepeatFrame)       \
  X(9, D3DPERF_SetMarker)              \
  X(10, D3DPERF_SetRegion)

#define TREVAN9_ENTRY_COUNT 11
