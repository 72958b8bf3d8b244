// ID3D11DeviceContext: its versions, its hooks and their bodies, and its
// interception.
#include "d3d11/tracing/context.h"

#include <iterator>

#include "d3d11/tracing/describe.h"
#include "d3d11/tracing/draw_counts.h"
#include "d3d11/tracing/hooked_methods.h"
#include "d3d11/tracing/tracing.h"
#include "log/trace_log.h"
#include "tracing/hook_support.h"

namespace zorva::d3d11 {

// Room for as many immediate contexts as devices can be traced at once:
// deferred contexts cannot take it.
InterceptedInterface g_contexts = {kImmediateContextRoom};

namespace {

// The object's own methods: the original table of the forwarding table the
// hook was made for.
template <size_t K>
const ID3D11DeviceContextVtbl* Context() {
  return Original<ID3D11DeviceContextVtbl>(g_contexts, K);
}

template <size_t K>
void STDMETHODCALLTYPE HookDraw(ID3D11DeviceContext* self, UINT vertexCount,
                                UINT startVertexLocation) noexcept {
  if (!Counted(self, ContextRow::Draw))
    TraceLine("ID3D11DeviceContext::Draw(%d, %d)\n", Signed(vertexCount),
              Signed(startVertexLocation));
  Context<K>()->Draw(self, vertexCount, startVertexLocation);
}

template <size_t K>
void STDMETHODCALLTYPE HookDrawIndexed(ID3D11DeviceContext* self, UINT indexCount,
                                       UINT startIndexLocation, INT baseVertexLocation) noexcept {
  if (!Counted(self, ContextRow::DrawIndexed))
    TraceLine("ID3D11DeviceContext::DrawIndexed(%d, %d, %d)\n", Signed(indexCount),
              Signed(startIndexLocation), baseVertexLocation);
  Context<K>()->DrawIndexed(self, indexCount, startIndexLocation, baseVertexLocation);
}

template <size_t K>
void STDMETHODCALLTYPE HookDrawIndexedInstanced(ID3D11DeviceContext* self,
                                                UINT indexCountPerInstance, UINT instanceCount,
                                                UINT startIndexLocation, INT baseVertexLocation,
                                                UINT startInstanceLocation) noexcept {
  if (!Counted(self, ContextRow::DrawIndexedInstanced))
    TraceLine("ID3D11DeviceContext::DrawIndexedInstanced(%d, %d, %d, %d, %d)\n",
              Signed(indexCountPerInstance), Signed(instanceCount), Signed(startIndexLocation),
              baseVertexLocation, Signed(startInstanceLocation));
  Context<K>()->DrawIndexedInstanced(self, indexCountPerInstance, instanceCount, startIndexLocation,
                                     baseVertexLocation, startInstanceLocation);
}

template <size_t K>
void STDMETHODCALLTYPE HookDrawInstanced(ID3D11DeviceContext* self, UINT vertexCountPerInstance,
                                         UINT instanceCount, UINT startVertexLocation,
                                         UINT startInstanceLocation) noexcept {
  if (!Counted(self, ContextRow::DrawInstanced))
    TraceLine("ID3D11DeviceContext::DrawInstanced(%d, %d, %d, %d)\n",
              Signed(vertexCountPerInstance), Signed(instanceCount), Signed(startVertexLocation),
              Signed(startInstanceLocation));
  Context<K>()->DrawInstanced(self, vertexCountPerInstance, instanceCount, startVertexLocation,
                              startInstanceLocation);
}

template <size_t K>
void STDMETHODCALLTYPE HookDrawAuto(ID3D11DeviceContext* self) noexcept {
  if (!Counted(self, ContextRow::DrawAuto)) TraceLine("ID3D11DeviceContext::DrawAuto()\n");
  Context<K>()->DrawAuto(self);
}

// The indirect calls read their counts from a buffer on the GPU: the
// buffer and the offset are what the line can tell.
template <size_t K>
void STDMETHODCALLTYPE HookDrawIndexedInstancedIndirect(ID3D11DeviceContext* self,
                                                        ID3D11Buffer* arguments,
                                                        UINT alignedByteOffset) noexcept {
  if (!Counted(self, ContextRow::DrawIndexedInstancedIndirect))
    TraceLine("ID3D11DeviceContext::DrawIndexedInstancedIndirect(%p, %d)\n",
              static_cast<const void*>(arguments), Signed(alignedByteOffset));
  Context<K>()->DrawIndexedInstancedIndirect(self, arguments, alignedByteOffset);
}

template <size_t K>
void STDMETHODCALLTYPE HookDrawInstancedIndirect(ID3D11DeviceContext* self, ID3D11Buffer* arguments,
                                                 UINT alignedByteOffset) noexcept {
  if (!Counted(self, ContextRow::DrawInstancedIndirect))
    TraceLine("ID3D11DeviceContext::DrawInstancedIndirect(%p, %d)\n",
              static_cast<const void*>(arguments), Signed(alignedByteOffset));
  Context<K>()->DrawInstancedIndirect(self, arguments, alignedByteOffset);
}

template <size_t K>
void STDMETHODCALLTYPE HookDispatch(ID3D11DeviceContext* self, UINT groupsX, UINT groupsY,
                                    UINT groupsZ) noexcept {
  if (!Counted(self, ContextRow::Dispatch))
    TraceLine("ID3D11DeviceContext::Dispatch(%d, %d, %d)\n", Signed(groupsX), Signed(groupsY),
              Signed(groupsZ));
  Context<K>()->Dispatch(self, groupsX, groupsY, groupsZ);
}

template <size_t K>
void STDMETHODCALLTYPE HookDispatchIndirect(ID3D11DeviceContext* self, ID3D11Buffer* arguments,
                                            UINT alignedByteOffset) noexcept {
  if (!Counted(self, ContextRow::DispatchIndirect))
    TraceLine("ID3D11DeviceContext::DispatchIndirect(%p, %d)\n",
              static_cast<const void*>(arguments), Signed(alignedByteOffset));
  Context<K>()->DispatchIndirect(self, arguments, alignedByteOffset);
}

// A command list, recorded on a deferred context and finished into the
// list, runs where it is executed: the two lines join by the list's pointer.
template <size_t K>
void STDMETHODCALLTYPE HookExecuteCommandList(ID3D11DeviceContext* self,
                                              ID3D11CommandList* commandList,
                                              BOOL restoreContextState) noexcept {
  TraceLine("ID3D11DeviceContext::ExecuteCommandList(%p, %d)\n",
            static_cast<const void*>(commandList), restoreContextState);
  Context<K>()->ExecuteCommandList(self, commandList, restoreContextState);
}

template <size_t K>
HRESULT STDMETHODCALLTYPE HookFinishCommandList(ID3D11DeviceContext* self,
                                                BOOL restoreDeferredContextState,
                                                ID3D11CommandList** commandList) noexcept {
  const HRESULT result =
      Context<K>()->FinishCommandList(self, restoreDeferredContextState, commandList);
  TraceLine("ID3D11DeviceContext::FinishCommandList(%d) -> %p\n", restoreDeferredContextState,
            Created(commandList));
  return result;
}

// ID3D11DeviceContext up to ID3D11DeviceContext4.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(ID3D11DeviceContext4), ZORVA_VERSION(ID3D11DeviceContext3),
    ZORVA_VERSION(ID3D11DeviceContext2), ZORVA_VERSION(ID3D11DeviceContext1),
    ZORVA_VERSION(ID3D11DeviceContext)};
#define ZORVA_ROW(...) ZORVA_FORWARDED_ROW(ID3D11DeviceContext4, __VA_ARGS__)
const Replacement kHooks[] = {ZORVA_LIFECYCLE_ROWS(g_contexts)
                                  ZORVA_D3D11_CONTEXT_METHODS(ZORVA_ROW)};
#undef ZORVA_ROW

static_assert(NewestFirst(kVersions) && kVersions[0].length == kContextLength);
// The longest interface intercepted.
static_assert(kContextLength <= kForwardedEntries);

const InterfaceLayout kLayout =
    Layout(kVersions, kHooks, std::size(kHooks), "ID3D11DeviceContext", &RowHooked);

}  // namespace

void InterceptContext(ID3D11DeviceContext* context, const void* device) noexcept {
  Intercept(g_contexts, kLayout, context, device);
}

const InterfaceLayout& ContextLayout() noexcept { return kLayout; }

}  // namespace zorva::d3d11
