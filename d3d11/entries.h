// The five entry points of d3d11.dll, in slot order (not ordinal order):
// X(slot, name, name in the cloud runtime library or nullptr, answer of an
// empty slot, bytes of arguments on a 32-bit stack). The answer is a 32-bit
// value that the thunk sign-extends into the result register: E_FAIL
// (0x80004005) for every entry, which D3D11CoreGetLayeredDeviceSize, a
// pointer-sized result, gets widened with its sign on 64-bit Windows
// (0xFFFFFFFF80004005). On 32-bit Windows the entries are __stdcall: an
// empty slot returns with the callee's clean-up of that many bytes.
// Included by C++ and by the assembler, so it holds nothing but the list.
#pragma once

#define TREVAN11_E_FAIL -2147467259

#define TREVAN11_ENTRIES(X)                                                                      \
  X(0, D3D11CreateDevice, "CloudD3D11CreateDevice", TREVAN11_E_FAIL, 40)                         \
  X(1, D3D11CreateDeviceAndSwapChain, "CloudD3D11CreateDeviceAndSwapChain", TREVAN11_E_FAIL, 48) \
  X(2, D3D11CoreCreateLayeredDevice, nullptr, TREVAN11_E_FAIL, 20)                               \
  X(3, D3D11CoreGetLayeredDeviceSize, nullptr, TREVAN11_E_FAIL, 8)                               \
  X(4, D3D11CoreRegisterLayers, nullptr, TREVAN11_E_FAIL, 8)

#define TREVAN11_ENTRY_COUNT 5
