// The five entry points of d3d11.dll, in slot order (not ordinal order):
// X(slot, name, name in the cloud runtime library or nullptr, 1 when the
// empty-slot answer is 64 bits).
// Included by C++ and by the assembler, so it holds nothing but the list.
#pragma once

#define TREVAN11_ENTRIES(X)                                                    \
  X(0, D3D11CreateDevice, "CloudD3D11CreateDevice", 0)                         \
  X(1, D3D11CreateDeviceAndSwapChain, "CloudD3D11CreateDeviceAndSwapChain", 0) \
  X(2, D3D11CoreCreateLayeredDevice, nullptr, 0)                               \
  X(3, D3D11CoreGetLayeredDeviceSize, nullptr, 1)                              \
  X(4, D3D11CoreRegisterLayers, nullptr, 0)

#define TREVAN11_ENTRY_COUNT 5
