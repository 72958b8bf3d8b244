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
void STDMETHODCALLTYPE HookDrawIndexed(ID3D11DeviceContext* self, UINT indexCount,
                                       UINT startIndexLocation, INT baseVertexLocation) noexcept;
void STDMETHODCALLTYPE HookDrawIndexedInstanced(ID3D11DeviceContext* self,
                                                UINT indexCountPerInstance, UINT instanceCount,
                                                UINT startIndexLocation, INT baseVertexLocation,
                                                UINT startInstanceLocation) noexcept;
void STDMETHODCALLTYPE HookDrawInstanced(ID3D11DeviceContext* self, UINT vertexCountPerInstance,
                                         UINT instanceCount, UINT startVertexLocation,
                                         UINT startInstanceLocation) noexcept;
void STDMETHODCALLTYPE HookDrawAuto(ID3D11DeviceContext* self) noexcept;
void STDMETHODCALLTYPE HookDrawIndexedInstancedIndirect(ID3D11DeviceContext* self,
                                                        ID3D11Buffer* arguments,
                                                        UINT alignedByteOffset) noexcept;
void STDMETHODCALLTYPE HookDrawInstancedIndirect(ID3D11DeviceContext* self, ID3D11Buffer* arguments,
                                                 UINT alignedByteOffset) noexcept;
void STDMETHODCALLTYPE HookDispatch(ID3D11DeviceContext* self, UINT groupsX, UINT groupsY,
                                    UINT groupsZ) noexcept;
void STDMETHODCALLTYPE HookDispatchIndirect(ID3D11DeviceContext* self, ID3D11Buffer* arguments,
                                            UINT alignedByteOffset) noexcept;
void STDMETHODCALLTYPE HookExecuteCommandList(ID3D11DeviceContext* self,
                                              ID3D11CommandList* commandList,
                                              BOOL restoreContextState) noexcept;
HRESULT STDMETHODCALLTYPE HookFinishCommandList(ID3D11DeviceContext* self,
                                                BOOL restoreDeferredContextState,
                                                ID3D11CommandList** commandList) noexcept;

}  // namespace zorva::d3d11
