// The eleven entry points of d3d9.dll, in slot order (not ordinal order):
// X(slot, name, answer of an empty slot, bytes of arguments on a 32-bit
// stack). The cloud runtime library exports each as "Cloud" + name. On
// 32-bit Windows the entries are __stdcall: an empty slot returns with the
// callee's clean-up of that many bytes.
//
// No export jumps to address 0: an empty slot (Zorva mode, an entry the
// system's d3d9.dll lacks, a Logging forwarder whose system slot is empty)
// answers with the function's own failure result, a 32-bit value that the
// thunk sign-extends into the result register:
//   Direct3DCreate9, Direct3DShaderValidatorCreate9   0: a null object
//   Direct3DCreate9Ex    D3DERR_NOTAVAILABLE (0x8876086A); the out-pointer
//                        is not touched
//   D3DPERF_BeginEvent, D3DPERF_EndEvent   -1: negative, the documented
//                        error result
//   D3DPERF_GetStatus    0: not being profiled
//   D3DPERF_QueryRepeatFrame   0 (FALSE): no frame to repeat
//   DebugSetMute, D3DPERF_SetOptions, D3DPERF_SetMarker, D3DPERF_SetRegion
//                        0: they return nothing
// Included by C++ and by the assembler, so it holds nothing but the list.
#pragma once

#define TREVAN9_D3DERR_NOTAVAILABLE -2005530518

#define TREVAN9_ENTRIES(X)                                \
  X(0, Direct3DCreate9, 0, 4)                             \
  X(1, Direct3DCreate9Ex, TREVAN9_D3DERR_NOTAVAILABLE, 8) \
  X(2, DebugSetMute, 0, 0)                                \
  X(3, Direct3DShaderValidatorCreate9, 0, 0)              \
  X(4, D3DPERF_BeginEvent, -1, 8)                         \
  X(5, D3DPERF_EndEvent, -1, 0)                           \
  X(6, D3DPERF_GetStatus, 0, 0)                           \
  X(7, D3DPERF_SetOptions, 0, 4)                          \
  X(8, D3DPERF_QueryRepeatFrame, 0, 0)                    \
  X(9, D3DPERF_SetMarker, 0, 8)                           \
  X(10, D3DPERF_SetRegion, 0, 8)

#define TREVAN9_ENTRY_COUNT 11
