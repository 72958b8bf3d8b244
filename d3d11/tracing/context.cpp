// ID3D11DeviceContext: its versions, its hooks and their bodies, and its
// interception.
#include "d3d11/tracing/context.h"

#include <iterator>

#include "d3d11/tracing/hook_support.h"
#include "interposer/trace_log.h"

namespace zorva::d3d11 {

InterceptedInterface g_contexts = {};

namespace {

// The object's own methods, through its original table as it is now.
const ID3D11DeviceContextVtbl* Context(ID3D11DeviceContext* self) {
  return Original<ID3D11DeviceContextVtbl>(self);
}

}  // namespace

void STDMETHODCALLTYPE HookDraw(ID3D11DeviceContext* self, UINT vertexCount,
                                UINT startVertexLocation) noexcept {
  TraceLine("ID3D11DeviceContext::Draw(%d, %d)\n", Signed(vertexCount),
            Signed(startVertexLocation));
  Context(self)->Draw(self, vertexCount, startVertexLocation);
}

void STDMETHODCALLTYPE HookDrawIndexed(ID3D11DeviceContext* self, UINT indexCount,
                                       UINT startIndexLocation, INT baseVertexLocation) noexcept {
  TraceLine("ID3D11DeviceContext::DrawIndexed(%d, %d, %d)\n", Signed(indexCount),
            Signed(startIndexLocation), baseVertexLocation);
  Context(self)->DrawIndexed(self, indexCount, startIndexLocation, baseVertexLocation);
}

void STDMETHODCALLTYPE HookDrawIndexedInstanced(ID3D11DeviceContext* self,
                                                UINT indexCountPerInstance, UINT instanceCount,
                                                UINT startIndexLocation, INT baseVertexLocation,
                                                UINT startInstanceLocation) noexcept {
  TraceLine("ID3D11DeviceContext::DrawIndexedInstanced(%d, %d, %d, %d, %d)\n",
            Signed(indexCountPerInstance), Signed(instanceCount), Signed(startIndexLocation),
            baseVertexLocation, Signed(startInstanceLocation));
  Context(self)->DrawIndexedInstanced(self, indexCountPerInstance, instanceCount,
                                      startIndexLocation, baseVertexLocation,
                                      startInstanceLocation);
}

void STDMETHODCALLTYPE HookDrawInstanced(ID3D11DeviceContext* self, UINT vertexCountPerInstance,
                                         UINT instanceCount, UINT startVertexLocation,
                                         UINT startInstanceLocation) noexcept {
  TraceLine("ID3D11DeviceContext::DrawInstanced(%d, %d, %d, %d)\n", Signed(vertexCountPerInstance),
            Signed(instanceCount), Signed(startVertexLocation), Signed(startInstanceLocation));
  Context(self)->DrawInstanced(self, vertexCountPerInstance, instanceCount, startVertexLocation,
                               startInstanceLocation);
}

void STDMETHODCALLTYPE HookDrawAuto(ID3D11DeviceContext* self) noexcept {
  TraceLine("ID3D11DeviceContext::DrawAuto()\n");
  Context(self)->DrawAuto(self);
}

// The indirect calls read their counts from a buffer on the GPU: the
// buffer and the offset are what the line can tell.
void STDMETHODCALLTYPE HookDrawIndexedInstancedIndirect(ID3D11DeviceContext* self,
                                                        ID3D11Buffer* arguments,
                                                        UINT alignedByteOffset) noexcept {
  TraceLine("ID3D11DeviceContext::DrawIndexedInstancedIndirect(%p, %d)\n",
            static_cast<const void*>(arguments), Signed(alignedByteOffset));
  Context(self)->DrawIndexedInstancedIndirect(self, arguments, alignedByteOffset);
}

void STDMETHODCALLTYPE HookDrawInstancedIndirect(ID3D11DeviceContext* self, ID3D11Buffer* arguments,
                                                 UINT alignedByteOffset) noexcept {
  TraceLine("ID3D11DeviceContext::DrawInstancedIndirect(%p, %d)\n",
            static_cast<const void*>(arguments), Signed(alignedByteOffset));
  Context(self)->DrawInstancedIndirect(self, arguments, alignedByteOffset);
}

void STDMETHODCALLTYPE HookDispatch(ID3D11DeviceContext* self, UINT groupsX, UINT groupsY,
                                    UINT groupsZ) noexcept {
  TraceLine("ID3D11DeviceContext::Dispatch(%d, %d, %d)\n", Signed(groupsX), Signed(groupsY),
            Signed(groupsZ));
  Context(self)->Dispatch(self, groupsX, groupsY, groupsZ);
}

void STDMETHODCALLTYPE HookDispatchIndirect(ID3D11DeviceContext* self, ID3D11Buffer* arguments,
                                            UINT alignedByteOffset) noexcept {
  TraceLine("ID3D11DeviceContext::DispatchIndirect(%p, %d)\n", static_cast<const void*>(arguments),
            Signed(alignedByteOffset));
  Context(self)->DispatchIndirect(self, arguments, alignedByteOffset);
}

// A command list, recorded on a deferred context and finished into the
// list, runs where it is executed: the two lines join by the list's pointer.
void STDMETHODCALLTYPE HookExecuteCommandList(ID3D11DeviceContext* self,
                                              ID3D11CommandList* commandList,
                                              BOOL restoreContextState) noexcept {
  TraceLine("ID3D11DeviceContext::ExecuteCommandList(%p, %d)\n",
            static_cast<const void*>(commandList), restoreContextState);
  Context(self)->ExecuteCommandList(self, commandList, restoreContextState);
}

HRESULT STDMETHODCALLTYPE HookFinishCommandList(ID3D11DeviceContext* self,
                                                BOOL restoreDeferredContextState,
                                                ID3D11CommandList** commandList) noexcept {
  const HRESULT result =
      Context(self)->FinishCommandList(self, restoreDeferredContextState, commandList);
  TraceLine("ID3D11DeviceContext::FinishCommandList(%d) -> %p\n", restoreDeferredContextState,
            Created(commandList));
  return result;
}

namespace {

// ID3D11DeviceContext up to ID3D11DeviceContext4.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(ID3D11DeviceContext4), ZORVA_VERSION(ID3D11DeviceContext3),
    ZORVA_VERSION(ID3D11DeviceContext2), ZORVA_VERSION(ID3D11DeviceContext1),
    ZORVA_VERSION(ID3D11DeviceContext)};
constexpr size_t kDraw = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw);
constexpr size_t kDrawIndexed = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DrawIndexed);
constexpr size_t kDrawIndexedInstanced =
    ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DrawIndexedInstanced);
constexpr size_t kDrawInstanced = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DrawInstanced);
constexpr size_t kDrawAuto = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DrawAuto);
constexpr size_t kDrawIndexedInstancedIndirect =
    ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DrawIndexedInstancedIndirect);
constexpr size_t kDrawInstancedIndirect =
    ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DrawInstancedIndirect);
constexpr size_t kDispatch = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Dispatch);
constexpr size_t kDispatchIndirect = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, DispatchIndirect);
constexpr size_t kExecuteCommandList =
    ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, ExecuteCommandList);
constexpr size_t kFinishCommandList =
    ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, FinishCommandList);
const Replacement kHooks[] = {
    {kDrawIndexed, Hook(&HookDrawIndexed)},
    {kDraw, Hook(&HookDraw)},
    {kDrawIndexedInstanced, Hook(&HookDrawIndexedInstanced)},
    {kDrawInstanced, Hook(&HookDrawInstanced)},
    {kDrawAuto, Hook(&HookDrawAuto)},
    {kDrawIndexedInstancedIndirect, Hook(&HookDrawIndexedInstancedIndirect)},
    {kDrawInstancedIndirect, Hook(&HookDrawInstancedIndirect)},
    {kDispatch, Hook(&HookDispatch)},
    {kDispatchIndirect, Hook(&HookDispatchIndirect)},
    {kExecuteCommandList, Hook(&HookExecuteCommandList)},
    {kFinishCommandList, Hook(&HookFinishCommandList)},
};

// The published positions of the hooked methods, in every later version too.
static_assert(kDrawIndexed == 12 && kDraw == 13 && kDrawIndexedInstanced == 20 &&
              kDrawInstanced == 21 && kDrawAuto == 38 && kDrawIndexedInstancedIndirect == 39 &&
              kDrawInstancedIndirect == 40 && kDispatch == 41 && kDispatchIndirect == 42 &&
              kExecuteCommandList == 58 && kFinishCommandList == 114);
static_assert(ZORVA_METHOD_INDEX(ID3D11DeviceContext4Vtbl, Draw) == kDraw &&
              ZORVA_METHOD_INDEX(ID3D11DeviceContext4Vtbl, FinishCommandList) ==
                  kFinishCommandList);
static_assert(NewestFirst(kVersions) && kVersions[0].length == kContextLength);
// The longest interface intercepted.
static_assert(kContextLength <= kForwardedEntries);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks));

}  // namespace

void InterceptContext(ID3D11DeviceContext* context) noexcept {
  Intercept(g_contexts, kLayout, context);
}

}  // namespace zorva::d3d11
