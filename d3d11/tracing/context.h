// ID3D11DeviceContext in Logging mode, immediate and deferred alike. Built
// with CINTERFACE, as every file of the tracing.
#pragma once

#include <d3d11_4.h>

#include "d3d11/tracing/forwarding_table.h"

namespace zorva::d3d11 {

/// The newest version the platform headers define: an object's methods of
/// the interface end there at the latest.
inline constexpr size_t kContextLength = ZORVA_TABLE_LENGTH(ID3D11DeviceContext4Vtbl);

extern InterceptedInterface g_contexts;

/// Leads one non-null context to the forwarding table of its own table,
/// with the hooks (Intercept): no reference count changes, nothing is
/// logged.
void InterceptContext(ID3D11DeviceContext* context) noexcept;

// The hooks, each with exactly the parameters and result of its method.
void STDMETHODCALLTYPE HookDraw(ID3D11DeviceContext* self, UINT vertexCount,
                                UINT startVertexLocation) noexcept;

}  // namespace zorva::d3d11
