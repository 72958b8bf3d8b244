// Interfaces that the interception tests intercept with layouts and hooks
// of their own, in the shapes of the platform headers' Direct3D 11 and
// DXGI interfaces: a context, a device and a swap chain led to forwarding
// tables, with the interception's own Release and QueryInterface hooks
// first, and a factory hooked in its implementation's table. Each hook
// writes the line a tracing would for its call, and calls the object's
// own method: the tests see from the log whether a call went through a
// hook. Built with CINTERFACE, as the interception.
#pragma once

#include <d3d11_4.h>
#include <dxgi1_6.h>

#include "interception/forwarding_table.h"
#include "interception/patched_table.h"

namespace zorva::testing {

/// The newest versions the platform headers define: an object's methods of
/// the interface end there at the latest.
inline constexpr size_t kContextLength = ZORVA_TABLE_LENGTH(ID3D11DeviceContext4Vtbl);
inline constexpr size_t kDeviceLength = ZORVA_TABLE_LENGTH(ID3D11Device5Vtbl);
inline constexpr size_t kSwapChainLength = ZORVA_TABLE_LENGTH(IDXGISwapChain4Vtbl);
inline constexpr size_t kFactoryLength = ZORVA_TABLE_LENGTH(IDXGIFactory7Vtbl);

extern InterceptedInterface g_contexts;
extern InterceptedInterface g_devices;
extern InterceptedInterface g_swapChains;
extern PatchedTable<kFactoryLength> g_factories;

/// Hooked: Draw, DrawIndexed, FinishCommandList. `owner`, when given, is
/// the object whose final Release ends the context's use of its table.
void InterceptContext(void* context, const void* owner = nullptr) noexcept;
/// Hooked: CreateBuffer, CreateDeferredContext1 (ID3D11Device1).
void InterceptDevice(void* device) noexcept;
/// Hooked: Present, ResizeBuffers.
void InterceptSwapChain(void* swapChain) noexcept;
/// Hooked in place (PatchInPlace): CreateSwapChain, and
/// CreateSwapChainForHwnd (IDXGIFactory2); the result is PatchInPlace's.
bool PatchFactory(void* factory) noexcept;
/// Whether `factory`'s table is the one patched with every hook in.
bool IsPatchedFactory(const void* factory) noexcept;

}  // namespace zorva::testing
