// ID3D11DeviceContext in Logging mode, immediate and deferred alike. Built
// with CINTERFACE, as every file of the tracing.
#pragma once

#include <d3d11_4.h>

#include "interception/forwarding_table.h"

namespace zorva::d3d11 {

/// The newest version the platform headers define: an object's methods of
/// the interface end there at the latest.
inline constexpr size_t kContextLength = ZORVA_TABLE_LENGTH(ID3D11DeviceContext4Vtbl);

extern InterceptedInterface g_contexts;

/// Forwarding tables kept for immediate contexts (their devices own them).
inline constexpr size_t kImmediateContextRoom = 16;

/// Leads one non-null context to the forwarding table of its own table,
/// with the hooks (Intercept): no reference count changes, nothing is
/// logged. An immediate context lives as long as its `device`, when given:
/// the device's final Release ends its use of its table.
void InterceptContext(ID3D11DeviceContext* context, const void* device = nullptr) noexcept;

/// The interface's versions and its hooks, one row each
/// (hooked_methods.h).
const InterfaceLayout& ContextLayout() noexcept;

}  // namespace zorva::d3d11
