// The eleven entry points of d3d9.dll as function types, in slot order, for
// the test hosts and the cloud runtime library fixture. DebugSetMute and
// Direct3DShaderValidatorCreate9 are not in the platform headers: the
// system's own take no arguments.
#pragma once

#include <d3d9.h>

namespace zorva::testing {

using Direct3DCreate9Fn = IDirect3D9*(WINAPI*)(UINT);
using Direct3DCreate9ExFn = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
using DebugSetMuteFn = void(WINAPI*)();
using Direct3DShaderValidatorCreate9Fn = void*(WINAPI*)();
using BeginEventFn = int(WINAPI*)(D3DCOLOR, const WCHAR*);
using EndEventFn = int(WINAPI*)();
using GetStatusFn = DWORD(WINAPI*)();
using SetOptionsFn = void(WINAPI*)(DWORD);
using QueryRepeatFrameFn = BOOL(WINAPI*)();
using SetMarkerFn = void(WINAPI*)(D3DCOLOR, const WCHAR*);
using SetRegionFn = void(WINAPI*)(D3DCOLOR, const WCHAR*);

/// What the cloud runtime library fixture saw: per slot, how often it was
/// called and the arguments (as words) of its last call.
struct CloudRecord {
  int calls[11];
  uintptr_t args[11][2];
};

}  // namespace zorva::testing
