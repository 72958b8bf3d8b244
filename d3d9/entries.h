// The one description of Trevan9's exports, in slot order (not ordinal
// order). The .def file (Trevan9.def.in), the entry list of C++
// (description.h), the thunks (exports.S), the entries of Logging mode
// (tracing/entries.S) and the tests' export lists (the inspector's
// --exports) all come from it. Included by
// C++, by the assembler and by the preprocessing of the .def file, so it
// holds nothing but the list.
//
// X(slot, name, ordinal, exported, argbytes, answer, answerText, cloud,
//   fallback, tracer, line):
//   ordinal   the seed's eleven keep 1 to 11 (alphabetical; Windows gives
//             nothing below 16). The others take Windows' own, as DXVK's
//             d3d9.dll exports them (16, 20, 21, 25, 26, 34, 36) and as the
//             platform's compatibility shims call the ordinal-only ones
//             (16 to 19, 22, 23). The ordinals Windows gives the seed's
//             eleven (24, 27 to 33, 35, 37, 38) stay free.
//   exported  NAMED (by name and ordinal) or NONAME (by ordinal only: the
//             system library's entry is looked up by the same ordinal)
//   argbytes  bytes of arguments on a 32-bit stack: an empty slot returns
//             with that clean-up, as __stdcall's callee does
//   answer    what an empty slot (Zorva mode, an entry the system's d3d9.dll
//             lacks, a Logging forwarder whose system slot is empty)
//             returns: the function's own failure result, a 32-bit value
//             that the thunk sign-extends into the result register; no
//             out-pointer is touched
//   cloud     in Cloud mode: REQUIRED, the cloud library's "Cloud" + name,
//             whose absence stops the process; OPTIONAL, that twin when the
//             cloud library has it, else the fallback; NONE, the system
//             library's entry
//   fallback  an absent optional twin: -1 leaves the system library's
//             entry, a slot number an adaptor onto the cloud library's entry
//             of that slot (library.cpp)
//   tracer    Logging mode: SILENT (a frameless forwarder that writes
//             nothing: a Trevan9 log records the library's own events, not
//             calls) or LINE (a frameless trampoline that writes the line,
//             then jumps to the system library's entry with the stack as
//             the host left it)
//   line      the line Logging mode writes for each call (with "\n")
//
// Argument bytes and answers of the new entries:
//   Direct3DCreate9On12 (UINT, D3D9ON12_ARGS*, UINT)    12, 0: no object
//   Direct3DCreate9On12Ex (... , IDirect3D9Ex**)        16, D3DERR_NOTAVAILABLE
//   Direct3D9EnableMaximizedWindowedModeShim (UINT)      4, 0
//   PSGPError (D3DFE_PROCESSVERTICES*, PSGPERRORID, UINT)   12, returns nothing
//   PSGPSampleTexture (D3DFE_PROCESSVERTICES*, UINT, float (*)[4], UINT,
//                      float (*)[4])                     20, returns nothing
//   DebugSetLevel ()                                     0, 0
//   ordinals 16 to 19, 22, 23: unpublished; the shims pass each one value
//                      (DXVK's 16 takes one UINT)        4, 0
//
// In Cloud mode without twins (the cloud library of today has none):
// Direct3DCreate9On12 and Direct3DCreate9On12Ex create through the cloud
// library's Direct3DCreate9 and Direct3DCreate9Ex, the override list left
// aside, as DXVK's own On12 entries do: a game that asks for 9-on-12 gets
// the cloud's Direct3D 9 object, as every other creation does. The shim
// setters, the PSGP callbacks and DebugSetLevel keep the system library's:
// they create nothing, and their calls reach what they reach without us.
#pragma once

#define TREVAN9_D3DERR_NOTAVAILABLE -2005530518

#define TREVAN9_ENTRIES(X)                                                                        \
  X(0, Direct3DCreate9, 9, NAMED, 4, 0, "no object (NULL)", REQUIRED, -1, SILENT,                 \
    "Direct3DCreate9()\n")                                                                        \
  X(1, Direct3DCreate9Ex, 10, NAMED, 8, TREVAN9_D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE",       \
    REQUIRED, -1, SILENT, "Direct3DCreate9Ex()\n")                                                \
  X(2, DebugSetMute, 8, NAMED, 0, 0, "returns at once", REQUIRED, -1, SILENT, "DebugSetMute()\n") \
  X(3, Direct3DShaderValidatorCreate9, 11, NAMED, 0, 0, "no object (NULL)", REQUIRED, -1, SILENT, \
    "Direct3DShaderValidatorCreate9()\n")                                                         \
  X(4, D3DPERF_BeginEvent, 1, NAMED, 8, -1, "-1", REQUIRED, -1, SILENT, "D3DPERF_BeginEvent()\n") \
  X(5, D3DPERF_EndEvent, 2, NAMED, 0, -1, "-1", REQUIRED, -1, SILENT, "D3DPERF_EndEvent()\n")     \
  X(6, D3DPERF_GetStatus, 3, NAMED, 0, 0, "0", REQUIRED, -1, SILENT, "D3DPERF_GetStatus()\n")     \
  X(7, D3DPERF_SetOptions, 6, NAMED, 4, 0, "returns at once", REQUIRED, -1, SILENT,               \
    "D3DPERF_SetOptions()\n")                                                                     \
  X(8, D3DPERF_QueryRepeatFrame, 4, NAMED, 0, 0, "FALSE", REQUIRED, -1, SILENT,                   \
    "D3DPERF_QueryRepeatFrame()\n")                                                               \
  X(9, D3DPERF_SetMarker, 5, NAMED, 8, 0, "returns at once", REQUIRED, -1, SILENT,                \
    "D3DPERF_SetMarker()\n")                                                                      \
  X(10, D3DPERF_SetRegion, 7, NAMED, 8, 0, "returns at once", REQUIRED, -1, SILENT,               \
    "D3DPERF_SetRegion()\n")                                                                      \
  X(11, Direct3DCreate9On12, 20, NAMED, 12, 0, "no object (NULL)", OPTIONAL, 0, SILENT,           \
    "Direct3DCreate9On12()\n")                                                                    \
  X(12, Direct3DCreate9On12Ex, 21, NAMED, 16, TREVAN9_D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", \
    OPTIONAL, 1, SILENT, "Direct3DCreate9On12Ex()\n")                                             \
  X(13, Direct3D9EnableMaximizedWindowedModeShim, 36, NAMED, 4, 0, "0", OPTIONAL, -1, SILENT,     \
    "Direct3D9EnableMaximizedWindowedModeShim()\n")                                               \
  X(14, PSGPError, 25, NAMED, 12, 0, "returns at once", OPTIONAL, -1, SILENT, "PSGPError()\n")    \
  X(15, PSGPSampleTexture, 26, NAMED, 20, 0, "returns at once", OPTIONAL, -1, SILENT,             \
    "PSGPSampleTexture()\n")                                                                      \
  X(16, DebugSetLevel, 34, NAMED, 0, 0, "0", OPTIONAL, -1, SILENT, "DebugSetLevel()\n")           \
  X(17, Ordinal16, 16, NONAME, 4, 0, "0", NONE, -1, SILENT, "Ordinal16()\n")                      \
  X(18, Ordinal17, 17, NONAME, 4, 0, "0", NONE, -1, SILENT, "Ordinal17()\n")                      \
  X(19, Ordinal18, 18, NONAME, 4, 0, "0", NONE, -1, SILENT, "Ordinal18()\n")                      \
  X(20, Ordinal19, 19, NONAME, 4, 0, "0", NONE, -1, SILENT, "Ordinal19()\n")                      \
  X(21, Ordinal22, 22, NONAME, 4, 0, "0", NONE, -1, SILENT, "Ordinal22()\n")                      \
  X(22, Ordinal23, 23, NONAME, 4, 0, "0", NONE, -1, SILENT, "Ordinal23()\n")

#define TREVAN9_ENTRY_COUNT 23
