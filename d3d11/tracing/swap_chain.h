// IDXGISwapChain in Logging mode. Built with CINTERFACE, as every file of
// the tracing.
#pragma once

#include <dxgi1_6.h>

#include "interception/forwarding_table.h"

namespace zorva::d3d11 {

/// The newest version the platform headers define: an object's methods of
/// the interface end there at the latest.
inline constexpr size_t kSwapChainLength = ZORVA_TABLE_LENGTH(IDXGISwapChain4Vtbl);

extern InterceptedInterface g_swapChains;

/// Leads one non-null swap chain to the forwarding table of its own table,
/// with the hooks (Intercept): no reference count changes, nothing is
/// logged.
void InterceptSwapChain(IDXGISwapChain* swapChain) noexcept;

/// The interface's versions and its hooks, one row each
/// (hooked_methods.h).
const InterfaceLayout& SwapChainLayout() noexcept;

}  // namespace zorva::d3d11
