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

namespace {

// ID3D11DeviceContext up to ID3D11DeviceContext4.
constexpr InterfaceVersion kVersions[] = {
    ZORVA_VERSION(ID3D11DeviceContext4), ZORVA_VERSION(ID3D11DeviceContext3),
    ZORVA_VERSION(ID3D11DeviceContext2), ZORVA_VERSION(ID3D11DeviceContext1),
    ZORVA_VERSION(ID3D11DeviceContext)};
constexpr size_t kDraw = ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw);
const Replacement kHooks[] = {{kDraw, Hook(&HookDraw)}};

// The published positions of the hooked methods, in every later version too.
static_assert(kDraw == 13);
static_assert(ZORVA_METHOD_INDEX(ID3D11DeviceContext4Vtbl, Draw) == kDraw);
static_assert(NewestFirst(kVersions) && kVersions[0].length == kContextLength);
// The longest interface intercepted.
static_assert(kContextLength <= kForwardedEntries);

const InterfaceLayout kLayout = Layout(kVersions, kHooks, std::size(kHooks));

}  // namespace

void InterceptContext(ID3D11DeviceContext* context) noexcept {
  Intercept(g_contexts, kLayout, context);
}

}  // namespace zorva::d3d11
