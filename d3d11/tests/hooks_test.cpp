// The four process-wide patched tables and the seven hooks, on objects of
// our own making that stand in for the platform's: what the copies hold,
// each hook's line and when it is written, arguments and results passing
// through, null descriptions and out-pointers (which Wine's own methods
// cannot take), failed creations, and the references of factory discovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "d3d11/tracing/context.h"
#include "d3d11/tracing/device.h"
#include "d3d11/tracing/factory.h"
#include "d3d11/tracing/swap_chain.h"
#include "interception/tests/fake_com.h"
#include "interception/tests/test_log.h"
#include "interposer/tests/host_support.h"

namespace zorva::d3d11 {
namespace {

using testing::Entries;
using testing::Fake;
using testing::FakeTable;

using testing::EndLog;
using testing::StartLog;

// What the last call of a platform method received, and what it answers.
struct Call {
  int count = 0;
  const void* self = nullptr;
  std::vector<uintptr_t> args;
  long logSize = -1;  // the log's size when the method ran
};
Call g_call;

struct Answer {
  HRESULT result = S_OK;
  uintptr_t object = 0;       // put behind the out-pointer, when there is one
  bool onFailureToo = false;  // also when the result is a failure
};
Answer g_answer;

template <typename... Args>
HRESULT Record(const void* self, Args... args) {
  ++g_call.count;
  g_call.self = self;
  g_call.args = {(uintptr_t)args...};
  g_call.logSize = testing::TestLogSize();
  return g_answer.result;
}

template <typename Object>
HRESULT Created(HRESULT result, Object** out) {
  if (out && (SUCCEEDED(result) || g_answer.onFailureToo)) {
    *out = reinterpret_cast<Object*>(g_answer.object);
  }
  return result;
}

HRESULT STDMETHODCALLTYPE FakeCreateBuffer(ID3D11Device* self, const D3D11_BUFFER_DESC* desc,
                                           const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** out) {
  return Created(Record(self, desc, data, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture2D** out) {
  return Created(Record(self, desc, data, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateShaderResourceView(ID3D11Device* self, ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** out) {
  return Created(Record(self, resource, desc, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateRenderTargetView(ID3D11Device* self, ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** out) {
  return Created(Record(self, resource, desc, out), out);
}
void STDMETHODCALLTYPE FakeGetImmediateContext1(ID3D11Device1* self, ID3D11DeviceContext1** out) {
  Created(Record(self, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateTexture1D(ID3D11Device* self, const D3D11_TEXTURE1D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture1D** out) {
  return Created(Record(self, desc, data, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateTexture3D(ID3D11Device* self, const D3D11_TEXTURE3D_DESC* desc,
                                              const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture3D** out) {
  return Created(Record(self, desc, data, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateUnorderedAccessView(
    ID3D11Device* self, ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
    ID3D11UnorderedAccessView** out) {
  return Created(Record(self, resource, desc, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateDepthStencilView(ID3D11Device* self, ID3D11Resource* resource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                     ID3D11DepthStencilView** out) {
  return Created(Record(self, resource, desc, out), out);
}
// Every version's deferred context and immediate context, alike.
template <typename Self, typename Context>
HRESULT STDMETHODCALLTYPE FakeCreateDeferredContext(Self* self, UINT flags, Context** out) {
  return Created(Record(self, flags, out), out);
}
template <typename Self, typename Context>
void STDMETHODCALLTYPE FakeGetImmediateContext(Self* self, Context** out) {
  Created(Record(self, out), out);
}
void STDMETHODCALLTYPE FakeDrawIndexed(ID3D11DeviceContext* self, UINT count, UINT start,
                                       INT base) {
  Record(self, count, start, base);
}
void STDMETHODCALLTYPE FakeDrawIndexedInstanced(ID3D11DeviceContext* self, UINT count,
                                                UINT instances, UINT start, INT base,
                                                UINT startInstance) {
  Record(self, count, instances, start, base, startInstance);
}
void STDMETHODCALLTYPE FakeDrawInstanced(ID3D11DeviceContext* self, UINT count, UINT instances,
                                         UINT start, UINT startInstance) {
  Record(self, count, instances, start, startInstance);
}
void STDMETHODCALLTYPE FakeDrawAuto(ID3D11DeviceContext* self) { Record(self); }
void STDMETHODCALLTYPE FakeIndirect(ID3D11DeviceContext* self, ID3D11Buffer* arguments,
                                    UINT offset) {
  Record(self, arguments, offset);
}
void STDMETHODCALLTYPE FakeDispatch(ID3D11DeviceContext* self, UINT x, UINT y, UINT z) {
  Record(self, x, y, z);
}
void STDMETHODCALLTYPE FakeExecuteCommandList(ID3D11DeviceContext* self, ID3D11CommandList* list,
                                              BOOL restore) {
  Record(self, list, restore);
}
HRESULT STDMETHODCALLTYPE FakeFinishCommandList(ID3D11DeviceContext* self, BOOL restore,
                                                ID3D11CommandList** out) {
  return Created(Record(self, restore, out), out);
}
HRESULT STDMETHODCALLTYPE FakeResizeBuffers(IDXGISwapChain* self, UINT count, UINT width,
                                            UINT height, DXGI_FORMAT format, UINT flags) {
  return Record(self, count, width, height, format, flags);
}
HRESULT STDMETHODCALLTYPE FakeGetDesc1(IDXGISwapChain1* self, DXGI_SWAP_CHAIN_DESC1* desc) {
  return Record(self, desc);
}
void STDMETHODCALLTYPE FakeDraw(ID3D11DeviceContext* self, UINT count, UINT start) {
  Record(self, count, start);
}
HRESULT STDMETHODCALLTYPE FakePresent(IDXGISwapChain* self, UINT sync, UINT flags) {
  return Record(self, sync, flags);
}
HRESULT STDMETHODCALLTYPE FakePresent1(IDXGISwapChain1* self, UINT sync, UINT flags,
                                       const DXGI_PRESENT_PARAMETERS* parameters) {
  return Record(self, sync, flags, parameters);
}
HRESULT STDMETHODCALLTYPE FakeSetFullscreenState(IDXGISwapChain* self, BOOL fullscreen,
                                                 IDXGIOutput* target) {
  return Record(self, fullscreen, target);
}
HRESULT STDMETHODCALLTYPE FakeResizeTarget(IDXGISwapChain* self, const DXGI_MODE_DESC* mode) {
  return Record(self, mode);
}
// The swap chain's device, for the removed reason after a failed present:
// what GetDevice hands out (with a reference) and what its
// GetDeviceRemovedReason answers.
IUnknown* g_swapChainDevice = nullptr;
HRESULT g_removedReason = S_OK;
HRESULT STDMETHODCALLTYPE FakeGetDevice(IDXGISwapChain*, REFIID iid, void** out) {
  if (!g_swapChainDevice || !IsEqualGUID(iid, IID_ID3D11Device)) return E_NOINTERFACE;
  g_swapChainDevice->lpVtbl->AddRef(g_swapChainDevice);
  *out = g_swapChainDevice;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE FakeGetDeviceRemovedReason(ID3D11Device*) { return g_removedReason; }
// Wine makes a CreateSwapChain's swap chain through its own
// CreateSwapChainForHwnd, through the factory's table: so does this one
// when the test asks.
bool g_nestForHwnd = false;
HRESULT STDMETHODCALLTYPE FakeCreateSwapChain(IDXGIFactory* self, IUnknown* device,
                                              DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** out) {
  if (g_nestForHwnd) {
    auto* factory2 = reinterpret_cast<IDXGIFactory2*>(self);
    const HRESULT result =
        factory2->lpVtbl->CreateSwapChainForHwnd(factory2, device, nullptr, nullptr, nullptr,
                                                 nullptr, reinterpret_cast<IDXGISwapChain1**>(out));
    Record(self, device, desc, out);
    return result;
  }
  return Created(Record(self, device, desc, out), out);
}
BOOL STDMETHODCALLTYPE FakeIsCurrent(IDXGIFactory1* self) { return Record(self); }
HRESULT STDMETHODCALLTYPE FakeCreateSwapChainForHwnd(IDXGIFactory2* self, IUnknown* device,
                                                     HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*,
                                                     IDXGIOutput*, IDXGISwapChain1** out) {
  return Created(Record(self, device, window, desc, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateSwapChainForCoreWindow(IDXGIFactory2* self, IUnknown* device,
                                                           IUnknown* window,
                                                           const DXGI_SWAP_CHAIN_DESC1* desc,
                                                           IDXGIOutput*, IDXGISwapChain1** out) {
  return Created(Record(self, device, window, desc, out), out);
}
HRESULT STDMETHODCALLTYPE FakeCreateSwapChainForComposition(IDXGIFactory2* self, IUnknown* device,
                                                            const DXGI_SWAP_CHAIN_DESC1* desc,
                                                            IDXGIOutput*, IDXGISwapChain1** out) {
  return Created(Record(self, device, desc, out), out);
}

void Unexpected() { ADD_FAILURE() << "a method the test did not set was called"; }
void* const kUnexpected = reinterpret_cast<void*>(&Unexpected);

// Stand-ins for the platform's objects, each of the newest version Wine 8
// implements: ID3D11Device1 (Wine's answers ID3D11Device2), a context of
// the first version, IDXGISwapChain1, IDXGIFactory2 (Wine's answers up to
// IDXGIFactory7). They are the first of their interfaces in this process,
// so the patched tables are copies of theirs.
struct Platform {
  ID3D11Device1Vtbl* deviceTable = FakeTable<ID3D11Device1Vtbl, ID3D11Device1>(
      ZORVA_TABLE_LENGTH(ID3D11Device1Vtbl), kUnexpected);
  ID3D11DeviceContextVtbl* contextTable = FakeTable<ID3D11DeviceContextVtbl, ID3D11DeviceContext>(
      ZORVA_TABLE_LENGTH(ID3D11DeviceContextVtbl), kUnexpected);
  IDXGISwapChain1Vtbl* swapChainTable = FakeTable<IDXGISwapChain1Vtbl, IDXGISwapChain1>(
      ZORVA_TABLE_LENGTH(IDXGISwapChain1Vtbl), kUnexpected);
  IDXGIFactory2Vtbl* factoryTable = FakeTable<IDXGIFactory2Vtbl, IDXGIFactory2>(
      ZORVA_TABLE_LENGTH(IDXGIFactory2Vtbl), kUnexpected);
  Fake device{Entries(deviceTable), {&IID_ID3D11Device, &IID_ID3D11Device1}};
  Fake context{Entries(contextTable), {&IID_ID3D11DeviceContext}};
  Fake swapChain{Entries(swapChainTable), {&IID_IDXGISwapChain, &IID_IDXGISwapChain1}};
  Fake factory{Entries(factoryTable), {&IID_IDXGIFactory, &IID_IDXGIFactory1, &IID_IDXGIFactory2}};
  // The factory's table as it was before the interception patched it.
  void* factoryMethods[ZORVA_TABLE_LENGTH(IDXGIFactory2Vtbl)] = {};
  // A device of the same implementation that answers two versions more,
  // with a table, and so a forwarding table, of its own.
  ID3D11Device3Vtbl* device3Table = FakeTable<ID3D11Device3Vtbl, ID3D11Device3>(
      ZORVA_TABLE_LENGTH(ID3D11Device3Vtbl), kUnexpected);
  Fake device3{Entries(device3Table),
               {&IID_ID3D11Device, &IID_ID3D11Device1, &IID_ID3D11Device2, &IID_ID3D11Device3}};

  // Sets a table's entry to a fake whose object parameter is of an earlier
  // version than the table's.
  template <typename Entry, typename Function>
  static void Set(Entry& entry, Function* function) {
    entry = reinterpret_cast<Entry>(function);
  }

  Platform() {
    Set(deviceTable->CreateTexture1D, &FakeCreateTexture1D);
    Set(deviceTable->CreateTexture3D, &FakeCreateTexture3D);
    Set(deviceTable->CreateUnorderedAccessView, &FakeCreateUnorderedAccessView);
    Set(deviceTable->CreateDepthStencilView, &FakeCreateDepthStencilView);
    deviceTable->CreateDeferredContext =
        &FakeCreateDeferredContext<ID3D11Device1, ID3D11DeviceContext>;
    deviceTable->GetImmediateContext = &FakeGetImmediateContext<ID3D11Device1, ID3D11DeviceContext>;
    deviceTable->CreateDeferredContext1 =
        &FakeCreateDeferredContext<ID3D11Device1, ID3D11DeviceContext1>;
    device3Table->CreateDeferredContext2 =
        &FakeCreateDeferredContext<ID3D11Device3, ID3D11DeviceContext2>;
    device3Table->GetImmediateContext2 =
        &FakeGetImmediateContext<ID3D11Device3, ID3D11DeviceContext2>;
    device3Table->CreateDeferredContext3 =
        &FakeCreateDeferredContext<ID3D11Device3, ID3D11DeviceContext3>;
    device3Table->GetImmediateContext3 =
        &FakeGetImmediateContext<ID3D11Device3, ID3D11DeviceContext3>;
    contextTable->DrawIndexed = &FakeDrawIndexed;
    contextTable->DrawIndexedInstanced = &FakeDrawIndexedInstanced;
    contextTable->DrawInstanced = &FakeDrawInstanced;
    contextTable->DrawAuto = &FakeDrawAuto;
    contextTable->DrawIndexedInstancedIndirect = &FakeIndirect;
    contextTable->DrawInstancedIndirect = &FakeIndirect;
    contextTable->Dispatch = &FakeDispatch;
    contextTable->DispatchIndirect = &FakeIndirect;
    contextTable->ExecuteCommandList = &FakeExecuteCommandList;
    contextTable->FinishCommandList = &FakeFinishCommandList;
    Set(swapChainTable->ResizeBuffers, &FakeResizeBuffers);
    swapChainTable->GetDesc1 = &FakeGetDesc1;
    factoryTable->CreateSwapChainForCoreWindow = &FakeCreateSwapChainForCoreWindow;
    factoryTable->CreateSwapChainForComposition = &FakeCreateSwapChainForComposition;
    deviceTable->CreateBuffer =
        reinterpret_cast<decltype(deviceTable->CreateBuffer)>(&FakeCreateBuffer);
    deviceTable->CreateTexture2D =
        reinterpret_cast<decltype(deviceTable->CreateTexture2D)>(&FakeCreateTexture2D);
    deviceTable->CreateShaderResourceView =
        reinterpret_cast<decltype(deviceTable->CreateShaderResourceView)>(
            &FakeCreateShaderResourceView);
    deviceTable->CreateRenderTargetView =
        reinterpret_cast<decltype(deviceTable->CreateRenderTargetView)>(
            &FakeCreateRenderTargetView);
    deviceTable->GetImmediateContext1 = &FakeGetImmediateContext1;
    contextTable->Draw = &FakeDraw;
    swapChainTable->Present = reinterpret_cast<decltype(swapChainTable->Present)>(&FakePresent);
    swapChainTable->Present1 = &FakePresent1;
    Set(swapChainTable->SetFullscreenState, &FakeSetFullscreenState);
    Set(swapChainTable->ResizeTarget, &FakeResizeTarget);
    Set(swapChainTable->GetDevice, &FakeGetDevice);
    Set(deviceTable->GetDeviceRemovedReason, &FakeGetDeviceRemovedReason);
    factoryTable->CreateSwapChain =
        reinterpret_cast<decltype(factoryTable->CreateSwapChain)>(&FakeCreateSwapChain);
    factoryTable->IsCurrent = reinterpret_cast<decltype(factoryTable->IsCurrent)>(&FakeIsCurrent);
    factoryTable->CreateSwapChainForHwnd = &FakeCreateSwapChainForHwnd;
    factoryTable->SetPrivateData = testing::FakeSetPrivateData<IDXGIFactory2>;
    factoryTable->GetPrivateData = testing::FakeGetPrivateData<IDXGIFactory2>;
    std::copy(Entries(factoryTable), Entries(factoryTable) + ZORVA_TABLE_LENGTH(IDXGIFactory2Vtbl),
              factoryMethods);
    InterceptDevice(device.As<ID3D11Device>());
    InterceptContext(context.As<ID3D11DeviceContext>());
    InterceptSwapChain(swapChain.As<IDXGISwapChain>());
    InterceptFactory(factory.As<IDXGIFactory>());
    InterceptDevice(device3.As<ID3D11Device>());
  }
};

Platform& Objects() {
  static Platform* platform = new Platform;
  return *platform;
}

// A factory keeps its table; the hook is in it, and the copy is the table
// as it was, for the hook to call.
TEST(PatchedTables, TheFactoryKeepsItsTableWithTheHookInIt) {
  Platform& p = Objects();
  const size_t length = ZORVA_TABLE_LENGTH(IDXGIFactory2Vtbl);
  auto hookAt = [](size_t i) -> const void* {
    const char* name = nullptr;
    switch (i) {
      case ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain):
        name = "IDXGIFactory::CreateSwapChain";
        break;
      case ZORVA_METHOD_INDEX(IDXGIFactory2Vtbl, CreateSwapChainForHwnd):
        name = "IDXGIFactory2::CreateSwapChainForHwnd";
        break;
      case ZORVA_METHOD_INDEX(IDXGIFactory2Vtbl, CreateSwapChainForCoreWindow):
        name = "IDXGIFactory2::CreateSwapChainForCoreWindow";
        break;
      case ZORVA_METHOD_INDEX(IDXGIFactory2Vtbl, CreateSwapChainForComposition):
        name = "IDXGIFactory2::CreateSwapChainForComposition";
        break;
      default: return nullptr;
    }
    // The factory's hooks are one function each, the row's.
    const InterfaceLayout& layout = FactoryLayout();
    for (size_t row = 0; row < layout.replacementCount; ++row) {
      if (std::string(layout.replacements[row].name) == name) return layout.replacements[row].hook;
    }
    return nullptr;
  };
  EXPECT_EQ(p.factory.lpVtbl, Entries(p.factoryTable));
  EXPECT_EQ(g_factoryTable.state.savedTable, Entries(p.factoryTable));
  EXPECT_EQ(g_factoryTable.state.copied, length);
  for (size_t i = 0; i < kFactoryLength; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_factoryTable.entries[i], i < length ? p.factoryMethods[i] : nullptr);
    if (i < length) {
      const void* own = hookAt(i) ? hookAt(i) : p.factoryMethods[i];
      EXPECT_EQ(Entries(p.factoryTable)[i], own);
    }
  }
  EXPECT_TRUE(IsInterceptedFactory(p.factory.As<IDXGIFactory>()));
  EXPECT_EQ(p.factory.refs, 1);
}

// The hooks of the row named `name` (hooked_methods.h), one per table;
// none when no row of the forwarding tables' interfaces is so named.
std::array<void*, kTablesPerInterface> RowHooks(const char* name) {
  std::array<void*, kTablesPerInterface> hooks{};
  for (const InterfaceLayout* layout : {&DeviceLayout(), &ContextLayout(), &SwapChainLayout()}) {
    for (size_t i = 0; i < layout->replacementCount; ++i) {
      const Replacement& row = layout->replacements[i];
      if (row.name && std::string(row.name) == name) {
        std::copy(row.perTable, row.perTable + kTablesPerInterface, hooks.begin());
      }
    }
  }
  return hooks;
}

TEST(PatchedTables, ForwardingTablesHoldTheHooksWhereTheObjectsHaveTheirMethods) {
  Platform& p = Objects();
  // Each hook is a function per table: the one of the object's table.
  using Hooks = std::vector<std::pair<size_t, std::array<void*, kTablesPerInterface>>>;
#define AT(I, method) \
  { ZORVA_METHOD_INDEX(I##Vtbl, method), RowHooks(#I "::" #method) }
  const Hooks device = {AT(ID3D11Device, CreateBuffer),
                        AT(ID3D11Device, CreateTexture1D),
                        AT(ID3D11Device, CreateTexture2D),
                        AT(ID3D11Device, CreateTexture3D),
                        AT(ID3D11Device, CreateShaderResourceView),
                        AT(ID3D11Device, CreateUnorderedAccessView),
                        AT(ID3D11Device, CreateRenderTargetView),
                        AT(ID3D11Device, CreateDepthStencilView),
                        AT(ID3D11Device, CreateDeferredContext),
                        AT(ID3D11Device, GetImmediateContext),
                        AT(ID3D11Device1, GetImmediateContext1),
                        AT(ID3D11Device1, CreateDeferredContext1)};
  const Hooks laterDevice = {
      AT(ID3D11Device2, GetImmediateContext2), AT(ID3D11Device2, CreateDeferredContext2),
      AT(ID3D11Device3, GetImmediateContext3), AT(ID3D11Device3, CreateDeferredContext3)};
  Hooks everyDevice = device;
  everyDevice.insert(everyDevice.end(), laterDevice.begin(), laterDevice.end());
  const Hooks context = {AT(ID3D11DeviceContext, DrawIndexed),
                         AT(ID3D11DeviceContext, Draw),
                         AT(ID3D11DeviceContext, DrawIndexedInstanced),
                         AT(ID3D11DeviceContext, DrawInstanced),
                         AT(ID3D11DeviceContext, DrawAuto),
                         AT(ID3D11DeviceContext, DrawIndexedInstancedIndirect),
                         AT(ID3D11DeviceContext, DrawInstancedIndirect),
                         AT(ID3D11DeviceContext, Dispatch),
                         AT(ID3D11DeviceContext, DispatchIndirect),
                         AT(ID3D11DeviceContext, ExecuteCommandList),
                         AT(ID3D11DeviceContext, FinishCommandList)};
  const Hooks swapChain = {AT(IDXGISwapChain, Present), AT(IDXGISwapChain, ResizeBuffers),
                           AT(IDXGISwapChain1, Present1), AT(IDXGISwapChain, SetFullscreenState),
                           AT(IDXGISwapChain, ResizeTarget)};
#undef AT
  const struct {
    const char* name;
    Fake& object;
    const InterceptedInterface& state;
    void** original;
    size_t ownLength;
    Hooks hooks;
    Hooks absent;  // of versions the object does not answer
  } cases[] = {
      {"device", p.device, g_devices, Entries(p.deviceTable), ZORVA_TABLE_LENGTH(ID3D11Device1Vtbl),
       device, laterDevice},
      {"device of the third version",
       p.device3,
       g_devices,
       Entries(p.device3Table),
       ZORVA_TABLE_LENGTH(ID3D11Device3Vtbl),
       everyDevice,
       {}},
      {"context",
       p.context,
       g_contexts,
       Entries(p.contextTable),
       ZORVA_TABLE_LENGTH(ID3D11DeviceContextVtbl),
       context,
       {}},
      {"swap chain",
       p.swapChain,
       g_swapChains,
       Entries(p.swapChainTable),
       ZORVA_TABLE_LENGTH(IDXGISwapChain1Vtbl),
       swapChain,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing::Forwards(c.object, c.original));
    const ForwardingTable& table = *ForwardingTableOf(&c.object);
    const size_t slot = SlotOf(c.state, &table);
    ASSERT_LT(slot, kTablesPerInterface);
    EXPECT_EQ(table.implemented, c.ownLength);
    // The hooks at their entries, and nowhere else.
    size_t hooked = 0;
    for (size_t i = 0; i < kForwardedEntries; ++i) {
      for (const auto& [index, functions] : c.hooks) {
        if (table.entries[i] == functions[slot]) {
          EXPECT_EQ(i, index);
          ++hooked;
        }
      }
    }
    EXPECT_EQ(hooked, c.hooks.size());
    for (const auto& [index, functions] : c.absent) {
      SCOPED_TRACE(index);
      EXPECT_EQ(std::count(table.entries, table.entries + kForwardedEntries, functions[slot]), 0);
    }
    EXPECT_EQ(c.object.refs, 1);
  }
}

// On 32-bit the pointers keep their low halves.
constexpr uintptr_t kResource = static_cast<uintptr_t>(0x0000123400005678);  // never looked at
constexpr uintptr_t kData = 0x0000000000001000;                              // the same
constexpr uintptr_t kCreated = static_cast<uintptr_t>(0x0000ABCD12345678);   // the platform's
constexpr uintptr_t kPreset = 0x0000000000000BAD;  // what the host had in its variable

const D3D11_TEXTURE2D_DESC kTexture = {
    64, 64, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0x8, 0, 0};
D3D11_SHADER_RESOURCE_VIEW_DESC ShaderView() {
  D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
  desc.Format = DXGI_FORMAT_BC1_UNORM;
  desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
  desc.Texture2D.MipLevels = 0xFFFFFFFF;
  return desc;
}
D3D11_RENDER_TARGET_VIEW_DESC TargetView() {
  D3D11_RENDER_TARGET_VIEW_DESC desc{};
  desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
  desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
  desc.Texture2DArray = {1, 2, 3};
  return desc;
}
const D3D11_SHADER_RESOURCE_VIEW_DESC kShaderView = ShaderView();
const D3D11_RENDER_TARGET_VIEW_DESC kTargetView = TargetView();
const D3D11_TEXTURE1D_DESC kTexture1D = {
    256, 0, 6, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
const D3D11_TEXTURE3D_DESC kTexture3D = {
    32, 16, 8, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_USAGE_DEFAULT, 0x88, 0, 0x1};
D3D11_UNORDERED_ACCESS_VIEW_DESC AccessView() {
  D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
  desc.Format = DXGI_FORMAT_R32_TYPELESS;
  desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
  desc.Buffer = {4, 64, D3D11_BUFFER_UAV_FLAG_RAW};
  return desc;
}
D3D11_DEPTH_STENCIL_VIEW_DESC DepthView() {
  D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
  desc.Format = DXGI_FORMAT_D32_FLOAT;
  desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
  desc.Flags = D3D11_DSV_READ_ONLY_DEPTH;
  desc.Texture2DArray = {1, 2, 6};
  return desc;
}
const D3D11_UNORDERED_ACCESS_VIEW_DESC kAccessView = AccessView();
const D3D11_DEPTH_STENCIL_VIEW_DESC kDepthView = DepthView();

std::string Hex(uintptr_t value) { return zorva::testing::PointerText(value); }

// The three hooks that describe what they create share one shape: the
// platform first, then the line with what the out-pointer holds.
struct Describing {
  const char* name;
  const void* desc;
  const char* text;
  HRESULT (*call)(ID3D11Device* device, const void* desc, void** out);
  std::vector<uintptr_t> (*received)(const void* desc, void** out);  // in the method's order
  uintptr_t pointer;  // the argument the line shows as a pointer, at "@"
  const char* line;   // with the text and the created object for the two %s
};

const Describing kDescribing[] = {
    {"CreateTexture2D", &kTexture,
     "Tex2D{64x64x[1], 1 mips, R8G8B8A8_UNORM DEFAULT Bind=0x008 CPU=0 Misc=0x00000}",
     [](ID3D11Device* device, const void* desc, void** out) {
       return device->lpVtbl->CreateTexture2D(
           device, static_cast<const D3D11_TEXTURE2D_DESC*>(desc),
           reinterpret_cast<const D3D11_SUBRESOURCE_DATA*>(kData),
           reinterpret_cast<ID3D11Texture2D**>(out));
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{(uintptr_t)desc, kData, (uintptr_t)out};
     },
     kData, "ID3D11Device::CreateTexture2D(%s, @) -> %s\r\n"},
    {"CreateShaderResourceView", &kShaderView, "SRV_TEX2D{BC1_UNORM -1 mips @0}",
     [](ID3D11Device* device, const void* desc, void** out) {
       return device->lpVtbl->CreateShaderResourceView(
           device, reinterpret_cast<ID3D11Resource*>(kResource),
           static_cast<const D3D11_SHADER_RESOURCE_VIEW_DESC*>(desc),
           reinterpret_cast<ID3D11ShaderResourceView**>(out));
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{kResource, (uintptr_t)desc, (uintptr_t)out};
     },
     kResource, "ID3D11Device::CreateShaderResourceView(@, %s) -> %s\r\n"},
    {"CreateRenderTargetView", &kTargetView, "RTV_TEX2Da{R16G16B16A16_FLOAT mip=1 3 slices @2}",
     [](ID3D11Device* device, const void* desc, void** out) {
       return device->lpVtbl->CreateRenderTargetView(
           device, reinterpret_cast<ID3D11Resource*>(kResource),
           static_cast<const D3D11_RENDER_TARGET_VIEW_DESC*>(desc),
           reinterpret_cast<ID3D11RenderTargetView**>(out));
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{kResource, (uintptr_t)desc, (uintptr_t)out};
     },
     kResource, "ID3D11Device::CreateRenderTargetView(@, %s) -> %s\r\n"},
    {"CreateTexture1D", &kTexture1D,
     "Tex1D{256x[6], 0 mips, R32_FLOAT STAGING Bind=0x000 CPU=R Misc=0x00000}",
     [](ID3D11Device* device, const void* desc, void** out) {
       return device->lpVtbl->CreateTexture1D(
           device, static_cast<const D3D11_TEXTURE1D_DESC*>(desc),
           reinterpret_cast<const D3D11_SUBRESOURCE_DATA*>(kData),
           reinterpret_cast<ID3D11Texture1D**>(out));
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{(uintptr_t)desc, kData, (uintptr_t)out};
     },
     kData, "ID3D11Device::CreateTexture1D(%s, @) -> %s\r\n"},
    {"CreateTexture3D", &kTexture3D,
     "Tex3D{32x16x8, 1 mips, R16G16B16A16_FLOAT DEFAULT Bind=0x088 CPU=0 Misc=0x00001}",
     [](ID3D11Device* device, const void* desc, void** out) {
       return device->lpVtbl->CreateTexture3D(
           device, static_cast<const D3D11_TEXTURE3D_DESC*>(desc),
           reinterpret_cast<const D3D11_SUBRESOURCE_DATA*>(kData),
           reinterpret_cast<ID3D11Texture3D**>(out));
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{(uintptr_t)desc, kData, (uintptr_t)out};
     },
     kData, "ID3D11Device::CreateTexture3D(%s, @) -> %s\r\n"},
    {"CreateUnorderedAccessView", &kAccessView, "UAV_BUFFER{R32_TYPELESS 64 elems @4 flags=0x1}",
     [](ID3D11Device* device, const void* desc, void** out) {
       return device->lpVtbl->CreateUnorderedAccessView(
           device, reinterpret_cast<ID3D11Resource*>(kResource),
           static_cast<const D3D11_UNORDERED_ACCESS_VIEW_DESC*>(desc),
           reinterpret_cast<ID3D11UnorderedAccessView**>(out));
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{kResource, (uintptr_t)desc, (uintptr_t)out};
     },
     kResource, "ID3D11Device::CreateUnorderedAccessView(@, %s) -> %s\r\n"},
    {"CreateDepthStencilView", &kDepthView, "DSV_TEX2Da{D32_FLOAT mip=1 6 slices @2 Flags=0x1}",
     [](ID3D11Device* device, const void* desc, void** out) {
       return device->lpVtbl->CreateDepthStencilView(
           device, reinterpret_cast<ID3D11Resource*>(kResource),
           static_cast<const D3D11_DEPTH_STENCIL_VIEW_DESC*>(desc),
           reinterpret_cast<ID3D11DepthStencilView**>(out));
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{kResource, (uintptr_t)desc, (uintptr_t)out};
     },
     kResource, "ID3D11Device::CreateDepthStencilView(@, %s) -> %s\r\n"},
};

TEST(Hooks, DescribingCreations) {
  ID3D11Device* device = Objects().device.As<ID3D11Device>();
  for (const Describing& hook : kDescribing) {
    for (bool withDesc : {true, false}) {
      for (bool withOut : {true, false}) {
        for (bool succeeds : {true, false}) {
          SCOPED_TRACE(::testing::Message()
                       << hook.name << (withDesc ? "" : ", no description")
                       << (withOut ? "" : ", no out-pointer") << (succeeds ? "" : ", failing"));
          // Without an out-pointer the platform only validates: S_FALSE.
          const HRESULT result = !succeeds ? E_INVALIDARG : withOut ? S_OK : S_FALSE;
          g_answer = {result, kCreated, false};
          g_call = {};
          const void* desc = withDesc ? hook.desc : nullptr;
          void* variable = reinterpret_cast<void*>(kPreset);
          void** out = withOut ? &variable : nullptr;

          StartLog();
          EXPECT_EQ(hook.call(device, desc, out), result);
          const std::string log = EndLog();

          EXPECT_EQ(g_call.count, 1);
          EXPECT_EQ(g_call.self, device);
          EXPECT_EQ(g_call.args, hook.received(desc, out));
          EXPECT_EQ(g_call.logSize, 0) << "the line comes after the call";
          const uintptr_t shown = !withOut ? 0 : succeeds ? kCreated : kPreset;
          std::string format = hook.line;
          format.replace(format.find('@'), 1, Hex(hook.pointer));
          char line[512];
          std::snprintf(line, sizeof line, format.c_str(), withDesc ? hook.text : "NULL",
                        Hex(shown).c_str());
          EXPECT_EQ(log, line);
        }
      }
    }
  }
}

// Hooks that write their line first, and methods that are not hooked (of
// later versions, at indices beyond the first version's table): the same
// arguments and result either way.
void* g_out = nullptr;
const uintptr_t kOut = reinterpret_cast<uintptr_t>(&g_out);

struct Passing {
  const char* name;
  HRESULT answer;
  HRESULT (*call)(Platform& p);
  Fake& (*self)(Platform& p);
  std::vector<uintptr_t> received;
  const char* line;  // "" for a method that is not hooked
};

const Passing kPassing[] = {
    {"Present",
     DXGI_STATUS_OCCLUDED,
     [](Platform& p) {
       auto* swapChain = p.swapChain.As<IDXGISwapChain>();
       return swapChain->lpVtbl->Present(swapChain, 1, DXGI_PRESENT_TEST);
     },
     [](Platform& p) -> Fake& { return p.swapChain; },
     {1, DXGI_PRESENT_TEST},
     "IDXGISwapChain::Present()\r\n"},
    {"CreateBuffer",
     E_OUTOFMEMORY,
     [](Platform& p) {
       auto* device = p.device.As<ID3D11Device>();
       return device->lpVtbl->CreateBuffer(device, reinterpret_cast<D3D11_BUFFER_DESC*>(kResource),
                                           reinterpret_cast<D3D11_SUBRESOURCE_DATA*>(kData),
                                           reinterpret_cast<ID3D11Buffer**>(kOut));
     },
     [](Platform& p) -> Fake& { return p.device; },
     {kResource, kData, kOut},
     "ID3D11Device::CreateBuffer()\r\n"},
    {"Draw of 0xFFFFFFFF vertices",
     S_OK,
     [](Platform& p) {
       auto* context = p.context.As<ID3D11DeviceContext>();
       context->lpVtbl->Draw(context, 0xFFFFFFFF, 7);
       return S_OK;
     },
     [](Platform& p) -> Fake& { return p.context; },
     {0xFFFFFFFF, 7},
     "ID3D11DeviceContext::Draw(-1, 7)\r\n"},
    {"Draw from 0x80000000",
     S_OK,
     [](Platform& p) {
       auto* context = p.context.As<ID3D11DeviceContext>();
       context->lpVtbl->Draw(context, 3, 0x80000000);
       return S_OK;
     },
     [](Platform& p) -> Fake& { return p.context; },
     {3, 0x80000000},
     "ID3D11DeviceContext::Draw(3, -2147483648)\r\n"},
    {"CreateSwapChain without an out-pointer",
     DXGI_ERROR_INVALID_CALL,
     [](Platform& p) {
       auto* factory = p.factory.As<IDXGIFactory>();
       return factory->lpVtbl->CreateSwapChain(factory, reinterpret_cast<IUnknown*>(kResource),
                                               reinterpret_cast<DXGI_SWAP_CHAIN_DESC*>(kData),
                                               nullptr);
     },
     [](Platform& p) -> Fake& { return p.factory; },
     {kResource, kData, 0},
     "IDXGIFactory::CreateSwapChain()\r\n"},
    {"IDXGISwapChain1::Present1",
     DXGI_STATUS_OCCLUDED,
     [](Platform& p) {
       auto* swapChain = p.swapChain.As<IDXGISwapChain1>();
       return swapChain->lpVtbl->Present1(swapChain, 0, 2,
                                          reinterpret_cast<DXGI_PRESENT_PARAMETERS*>(kData));
     },
     [](Platform& p) -> Fake& { return p.swapChain; },
     {0, 2, kData},
     "IDXGISwapChain1::Present1(0, 0x2)\r\n"},
    {"IDXGISwapChain::ResizeBuffers",
     DXGI_ERROR_INVALID_CALL,
     [](Platform& p) {
       auto* swapChain = p.swapChain.As<IDXGISwapChain>();
       return swapChain->lpVtbl->ResizeBuffers(swapChain, 3, 0xFFFFFFFF, 720,
                                               DXGI_FORMAT_B8G8R8A8_UNORM, 0x800);
     },
     [](Platform& p) -> Fake& { return p.swapChain; },
     {3, 0xFFFFFFFF, 720, DXGI_FORMAT_B8G8R8A8_UNORM, 0x800},
     "IDXGISwapChain::ResizeBuffers(3, -1, 720, B8G8R8A8_UNORM, 0x800)\r\n"},
    {"IDXGISwapChain1::GetDesc1",
     S_OK,
     [](Platform& p) {
       auto* swapChain = p.swapChain.As<IDXGISwapChain1>();
       return swapChain->lpVtbl->GetDesc1(swapChain,
                                          reinterpret_cast<DXGI_SWAP_CHAIN_DESC1*>(kOut));
     },
     [](Platform& p) -> Fake& { return p.swapChain; },
     {kOut},
     ""},
    {"IDXGIFactory1::IsCurrent",
     FALSE,
     [](Platform& p) {
       auto* factory = p.factory.As<IDXGIFactory1>();
       return static_cast<HRESULT>(factory->lpVtbl->IsCurrent(factory));
     },
     [](Platform& p) -> Fake& { return p.factory; },
     {},
     ""},
};

// The draws, dispatches and ExecuteCommandList: counts signed, buffers
// and lists as pointers.
ID3D11DeviceContext* ContextOf(Platform& p) { return p.context.As<ID3D11DeviceContext>(); }
Fake& TheContext(Platform& p) { return p.context; }
const uintptr_t kBuffer = kResource;

const Passing kContextCalls[] = {
    {"DrawIndexed",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->DrawIndexed(ContextOf(p), 36, 0xFFFFFFFF, -5);
       return S_OK;
     },
     TheContext,
     {36, 0xFFFFFFFF, static_cast<uintptr_t>(-5)},
     "ID3D11DeviceContext::DrawIndexed(36, -1, -5)\r\n"},
    {"DrawIndexedInstanced",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->DrawIndexedInstanced(ContextOf(p), 6, 100, 12, -3, 0x80000000);
       return S_OK;
     },
     TheContext,
     {6, 100, 12, static_cast<uintptr_t>(-3), 0x80000000},
     "ID3D11DeviceContext::DrawIndexedInstanced(6, 100, 12, -3, -2147483648)\r\n"},
    {"DrawInstanced",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->DrawInstanced(ContextOf(p), 4, 1000, 8, 2);
       return S_OK;
     },
     TheContext,
     {4, 1000, 8, 2},
     "ID3D11DeviceContext::DrawInstanced(4, 1000, 8, 2)\r\n"},
    {"DrawAuto",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->DrawAuto(ContextOf(p));
       return S_OK;
     },
     TheContext,
     {},
     "ID3D11DeviceContext::DrawAuto()\r\n"},
    {"DrawIndexedInstancedIndirect",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->DrawIndexedInstancedIndirect(
           ContextOf(p), reinterpret_cast<ID3D11Buffer*>(kBuffer), 20);
       return S_OK;
     },
     TheContext,
     {kBuffer, 20},
     "ID3D11DeviceContext::DrawIndexedInstancedIndirect(@, 20)\r\n"},
    {"DrawInstancedIndirect",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->DrawInstancedIndirect(ContextOf(p),
                                                   reinterpret_cast<ID3D11Buffer*>(kBuffer), 16);
       return S_OK;
     },
     TheContext,
     {kBuffer, 16},
     "ID3D11DeviceContext::DrawInstancedIndirect(@, 16)\r\n"},
    {"Dispatch",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->Dispatch(ContextOf(p), 64, 0xFFFFFFFF, 1);
       return S_OK;
     },
     TheContext,
     {64, 0xFFFFFFFF, 1},
     "ID3D11DeviceContext::Dispatch(64, -1, 1)\r\n"},
    {"DispatchIndirect",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->DispatchIndirect(ContextOf(p),
                                              reinterpret_cast<ID3D11Buffer*>(kBuffer), 4);
       return S_OK;
     },
     TheContext,
     {kBuffer, 4},
     "ID3D11DeviceContext::DispatchIndirect(@, 4)\r\n"},
    {"ExecuteCommandList",
     S_OK,
     [](Platform& p) {
       ContextOf(p)->lpVtbl->ExecuteCommandList(
           ContextOf(p), reinterpret_cast<ID3D11CommandList*>(kBuffer), TRUE);
       return S_OK;
     },
     TheContext,
     {kBuffer, TRUE},
     "ID3D11DeviceContext::ExecuteCommandList(@, 1)\r\n"},
};

TEST(Hooks, LinesBeforeTheCallAndMethodsThatAreNotHooked) {
  Platform& p = Objects();
  std::vector<const Passing*> all;
  for (const Passing& c : kPassing) all.push_back(&c);
  for (const Passing& c : kContextCalls) all.push_back(&c);
  for (const Passing* each : all) {
    const Passing& c = *each;
    SCOPED_TRACE(c.name);
    g_answer = {c.answer, 0, false};
    g_call = {};
    StartLog();
    EXPECT_EQ(c.call(p), c.answer);
    const std::string log = EndLog();
    EXPECT_EQ(g_call.count, 1);
    EXPECT_EQ(g_call.self, &c.self(p));
    EXPECT_EQ(g_call.args, c.received);
    std::string line = c.line;
    if (line.find('@') != std::string::npos) line.replace(line.find('@'), 1, Hex(kBuffer));
    EXPECT_EQ(log, line);
    const bool hooked = *c.line != '\0';
    EXPECT_EQ(g_call.logSize > 0, hooked) << "a hooked method's line is in the log before it runs";
  }
}

// In a timed log: the presents' lines after the call, with the result of
// a failure and, after a device removed or reset, the device's removed
// reason; the window-mode changes traced, after the call; each line with
// the prefix of this thread. Without times the window-mode changes write
// nothing, and a failed present's line is today's.
TEST(Hooks, TimedSwapChainLinesCarryTheirFailures) {
  Platform& p = Objects();
  DXGI_MODE_DESC mode = {};
  mode.Width = 1920;
  mode.Height = 1080;
  mode.RefreshRate = {60000, 1001};
  mode.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  const uintptr_t kOutput = kData;
  const struct {
    const char* name;
    HRESULT answer;
    HRESULT reason;  // what the device's GetDeviceRemovedReason answers
    bool hasDevice;  // GetDevice gives one
    HRESULT (*call)(Platform& p, const DXGI_MODE_DESC* mode);
    const char* timed;    // the line after the prefix ('@' the output)
    const char* untimed;  // the line without times
  } cases[] = {
      {"Present that succeeds", S_OK, S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->Present(swapChain, 1, 0);
       },
       "IDXGISwapChain::Present()\r\n", "IDXGISwapChain::Present()\r\n"},
      {"Present occluded, a success", DXGI_STATUS_OCCLUDED, S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->Present(swapChain, 1, 0);
       },
       "IDXGISwapChain::Present()\r\n", "IDXGISwapChain::Present()\r\n"},
      {"Present that fails", DXGI_ERROR_INVALID_CALL, S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->Present(swapChain, 5, 0);
       },
       "IDXGISwapChain::Present() = 0x887A0001 DXGI_ERROR_INVALID_CALL\r\n",
       "IDXGISwapChain::Present()\r\n"},
      {"Present of a removed device", DXGI_ERROR_DEVICE_REMOVED, DXGI_ERROR_DEVICE_HUNG, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->Present(swapChain, 0, 0);
       },
       "IDXGISwapChain::Present() = 0x887A0005 DXGI_ERROR_DEVICE_REMOVED, removed reason "
       "0x887A0006 DXGI_ERROR_DEVICE_HUNG\r\n",
       "IDXGISwapChain::Present()\r\n"},
      {"Present of a removed device that GetDevice does not give", DXGI_ERROR_DEVICE_REMOVED,
       DXGI_ERROR_DEVICE_HUNG, false,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->Present(swapChain, 0, 0);
       },
       "IDXGISwapChain::Present() = 0x887A0005 DXGI_ERROR_DEVICE_REMOVED\r\n",
       "IDXGISwapChain::Present()\r\n"},
      {"Present1 of a reset device", DXGI_ERROR_DEVICE_RESET, 0x12345678, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain1>();
         return swapChain->lpVtbl->Present1(swapChain, 0, 2, nullptr);
       },
       "IDXGISwapChain1::Present1(0, 0x2) = 0x887A0007 DXGI_ERROR_DEVICE_RESET, removed reason "
       "0x12345678\r\n",
       "IDXGISwapChain1::Present1(0, 0x2)\r\n"},
      {"Present1 with a failure of no name", static_cast<HRESULT>(0x80001234), S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain1>();
         return swapChain->lpVtbl->Present1(swapChain, 1, 0, nullptr);
       },
       "IDXGISwapChain1::Present1(1, 0x0) = 0x80001234\r\n",
       "IDXGISwapChain1::Present1(1, 0x0)\r\n"},
      {"SetFullscreenState", S_OK, S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->SetFullscreenState(swapChain, TRUE,
                                                      reinterpret_cast<IDXGIOutput*>(kData));
       },
       "IDXGISwapChain::SetFullscreenState(1, @)\r\n", ""},
      {"SetFullscreenState that fails", DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->SetFullscreenState(swapChain, FALSE,
                                                      reinterpret_cast<IDXGIOutput*>(kData));
       },
       "IDXGISwapChain::SetFullscreenState(0, @) = 0x887A0022 "
       "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE\r\n",
       ""},
      {"ResizeTarget", S_OK, S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC* mode) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->ResizeTarget(swapChain, mode);
       },
       "IDXGISwapChain::ResizeTarget(Mode{1920x1080, 60000/1001 Hz, R8G8B8A8_UNORM})\r\n", ""},
      {"ResizeTarget without a mode", DXGI_ERROR_INVALID_CALL, S_OK, true,
       [](Platform& p, const DXGI_MODE_DESC*) {
         auto* swapChain = p.swapChain.As<IDXGISwapChain>();
         return swapChain->lpVtbl->ResizeTarget(swapChain, nullptr);
       },
       "IDXGISwapChain::ResizeTarget(NULL) = 0x887A0001 DXGI_ERROR_INVALID_CALL\r\n", ""},
  };
  const LONG deviceRefs = p.device.refs;
  for (const auto& c : cases) {
    for (bool times : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.name << (times ? ", timed" : ""));
      g_answer = {c.answer, 0, false};
      g_call = {};
      g_removedReason = c.reason;
      g_swapChainDevice = c.hasDevice ? p.device.As<IUnknown>() : nullptr;
      StartLog();
      SetTraceTimes(times);
      EXPECT_EQ(c.call(p, &mode), c.answer);
      SetTraceTimes(false);
      std::string log = EndLog();
      EXPECT_EQ(g_call.count, 1);
      EXPECT_EQ(p.device.refs, deviceRefs) << "the device's reference is given back";
      std::string expected = times ? c.timed : c.untimed;
      if (expected.find('@') != std::string::npos) {
        expected.replace(expected.find('@'), 1, Hex(kOutput));
      }
      if (times) {
        EXPECT_EQ(g_call.logSize, 0) << "the line comes after the call";
        const std::string prefix = "[";
        const size_t space = log.find(' '), close = log.find("] ");
        ASSERT_EQ(log.compare(0, 1, prefix), 0) << log;
        ASSERT_NE(close, std::string::npos) << log;
        EXPECT_GT(space, 1u);
        EXPECT_EQ(log.find_first_not_of("0123456789", 1), space) << log;
        EXPECT_EQ(log.substr(space + 1, close - space - 1), std::to_string(GetCurrentThreadId()));
        log.erase(0, close + 2);
      }
      EXPECT_EQ(log, expected);
    }
  }
  g_swapChainDevice = nullptr;
}

TEST(Hooks, CreateSwapChainInterceptsWhatASuccessCreates) {
  Platform& p = Objects();
  // A factory of the same implementation that nobody intercepted: it runs
  // through the hook in its table, which passes its calls straight on.
  Fake unmarked(Entries(p.factoryTable));
  const struct {
    const char* name;
    Fake& factory;
    HRESULT result;
    bool intercepted;
  } cases[] = {
      {"created", p.factory, S_OK, true},
      {"created, occluded", p.factory, DXGI_STATUS_OCCLUDED, true},
      // A failed call that leaves something behind the out-pointer: it may
      // be anything the host had there.
      {"failed", p.factory, DXGI_ERROR_INVALID_CALL, false},
      {"a factory that is not intercepted", unmarked, S_OK, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* factory = c.factory.As<IDXGIFactory>();
    const bool traced = &c.factory == &p.factory;
    Fake swapChain(Entries(p.swapChainTable));  // of the first one's kind
    g_answer = {c.result, reinterpret_cast<uintptr_t>(&swapChain), true};
    g_call = {};
    IDXGISwapChain* created = nullptr;
    DXGI_SWAP_CHAIN_DESC desc{};
    StartLog();
    EXPECT_EQ(factory->lpVtbl->CreateSwapChain(factory, reinterpret_cast<IUnknown*>(kResource),
                                               &desc, &created),
              c.result);
    EXPECT_EQ(EndLog(), traced ? "IDXGIFactory::CreateSwapChain()\r\n" : "");
    EXPECT_EQ(g_call.self, factory);
    EXPECT_EQ(created, swapChain.As<IDXGISwapChain>());
    EXPECT_EQ(testing::Forwards(swapChain, Entries(p.swapChainTable)), c.intercepted);
    EXPECT_EQ(swapChain.refs, 1);
  }
}

// The contexts a device hands out and creates, and the command lists a
// context finishes: the line after the call, with what the out-pointer
// holds; a context that a success gave is intercepted like the immediate
// one, so that what is drawn on it is traced.
struct Giving {
  const char* name;
  HRESULT (*call)(Platform& p, void** out);  // S_OK for a method without a result
  Fake& (*self)(Platform& p);
  std::vector<uintptr_t> (*received)(void** out);
  const char* line;  // %s: the created object
  bool hasResult;    // else the call cannot fail
  bool intercepts;
};

std::vector<uintptr_t> FlagsThen(void** out) { return {3, (uintptr_t)out}; }
std::vector<uintptr_t> OutOnly(void** out) { return {(uintptr_t)out}; }
Fake& TheDevice(Platform& p) { return p.device; }
Fake& TheDevice3(Platform& p) { return p.device3; }

const Giving kGiving[] = {
    {"CreateDeferredContext",
     [](Platform& p, void** out) {
       auto* d = p.device.As<ID3D11Device>();
       return d->lpVtbl->CreateDeferredContext(d, 3, reinterpret_cast<ID3D11DeviceContext**>(out));
     },
     TheDevice, FlagsThen, "ID3D11Device::CreateDeferredContext(3) -> %s\r\n", true, true},
    {"CreateDeferredContext1",
     [](Platform& p, void** out) {
       auto* d = p.device.As<ID3D11Device1>();
       return d->lpVtbl->CreateDeferredContext1(d, 3,
                                                reinterpret_cast<ID3D11DeviceContext1**>(out));
     },
     TheDevice, FlagsThen, "ID3D11Device1::CreateDeferredContext1(3) -> %s\r\n", true, true},
    {"CreateDeferredContext2",
     [](Platform& p, void** out) {
       auto* d = p.device3.As<ID3D11Device2>();
       return d->lpVtbl->CreateDeferredContext2(d, 3,
                                                reinterpret_cast<ID3D11DeviceContext2**>(out));
     },
     TheDevice3, FlagsThen, "ID3D11Device2::CreateDeferredContext2(3) -> %s\r\n", true, true},
    {"CreateDeferredContext3",
     [](Platform& p, void** out) {
       auto* d = p.device3.As<ID3D11Device3>();
       return d->lpVtbl->CreateDeferredContext3(d, 3,
                                                reinterpret_cast<ID3D11DeviceContext3**>(out));
     },
     TheDevice3, FlagsThen, "ID3D11Device3::CreateDeferredContext3(3) -> %s\r\n", true, true},
    {"GetImmediateContext",
     [](Platform& p, void** out) {
       auto* d = p.device.As<ID3D11Device>();
       d->lpVtbl->GetImmediateContext(d, reinterpret_cast<ID3D11DeviceContext**>(out));
       return S_OK;
     },
     TheDevice, OutOnly, "ID3D11Device::GetImmediateContext() -> %s\r\n", false, true},
    {"GetImmediateContext1",
     [](Platform& p, void** out) {
       auto* d = p.device.As<ID3D11Device1>();
       d->lpVtbl->GetImmediateContext1(d, reinterpret_cast<ID3D11DeviceContext1**>(out));
       return S_OK;
     },
     TheDevice, OutOnly, "ID3D11Device1::GetImmediateContext1() -> %s\r\n", false, true},
    {"GetImmediateContext2",
     [](Platform& p, void** out) {
       auto* d = p.device3.As<ID3D11Device2>();
       d->lpVtbl->GetImmediateContext2(d, reinterpret_cast<ID3D11DeviceContext2**>(out));
       return S_OK;
     },
     TheDevice3, OutOnly, "ID3D11Device2::GetImmediateContext2() -> %s\r\n", false, true},
    {"GetImmediateContext3",
     [](Platform& p, void** out) {
       auto* d = p.device3.As<ID3D11Device3>();
       d->lpVtbl->GetImmediateContext3(d, reinterpret_cast<ID3D11DeviceContext3**>(out));
       return S_OK;
     },
     TheDevice3, OutOnly, "ID3D11Device3::GetImmediateContext3() -> %s\r\n", false, true},
    {"FinishCommandList",
     [](Platform& p, void** out) {
       auto* c = p.context.As<ID3D11DeviceContext>();
       return c->lpVtbl->FinishCommandList(c, TRUE, reinterpret_cast<ID3D11CommandList**>(out));
     },
     TheContext,
     [](void** out) {
       return std::vector<uintptr_t>{TRUE, (uintptr_t)out};
     },
     "ID3D11DeviceContext::FinishCommandList(1) -> %s\r\n", true, false},
};

TEST(Hooks, ContextsAndCommandListsThatCallsGive) {
  Platform& p = Objects();
  for (const Giving& c : kGiving) {
    for (bool succeeds : {true, false}) {
      if (!succeeds && !c.hasResult) continue;
      SCOPED_TRACE(::testing::Message() << c.name << (succeeds ? "" : ", failing"));
      Fake given(Entries(p.contextTable));  // of the first context's kind
      const HRESULT result = succeeds ? S_OK : E_OUTOFMEMORY;
      g_answer = {result, reinterpret_cast<uintptr_t>(&given), true};
      g_call = {};
      void* out = reinterpret_cast<void*>(kPreset);
      StartLog();
      EXPECT_EQ(c.call(p, &out), result);
      const std::string log = EndLog();
      EXPECT_EQ(g_call.count, 1);
      EXPECT_EQ(g_call.self, &c.self(p));
      EXPECT_EQ(g_call.args, c.received(&out));
      EXPECT_EQ(g_call.logSize, 0) << "the line comes after the call";
      char line[256];
      std::snprintf(line, sizeof line, c.line, Hex(reinterpret_cast<uintptr_t>(&given)).c_str());
      EXPECT_EQ(log, line);
      EXPECT_EQ(out, &given);
      EXPECT_EQ(testing::Forwards(given, Entries(p.contextTable)), c.intercepts && succeeds);
      EXPECT_EQ(given.refs, 1);
    }
  }
}

// A creation without an out-pointer: validation only, nothing to show.
TEST(Hooks, ADeferredContextWithoutAnOutPointer) {
  auto* device = Objects().device.As<ID3D11Device>();
  g_answer = {S_FALSE, 0, false};
  StartLog();
  EXPECT_EQ(device->lpVtbl->CreateDeferredContext(device, 0, nullptr), S_FALSE);
  EXPECT_EQ(EndLog(), "ID3D11Device::CreateDeferredContext(0) -> " + Hex(0) + "\r\n");
}

// IDXGIFactory2's swap chains: the line after the call, with the window,
// the description and the swap chain, which a success intercepts; the
// calls of a factory nobody intercepted pass straight on.
struct ForTarget {
  const char* name;
  HRESULT (*call)(IDXGIFactory2* factory, const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain1** out);
  std::vector<uintptr_t> (*received)(const void* desc, void** out);
  const char* line;  // @: the window; %s: the description, then the swap chain
};

const ForTarget kForTargets[] = {
    {"CreateSwapChainForHwnd",
     [](IDXGIFactory2* f, const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain1** out) {
       return f->lpVtbl->CreateSwapChainForHwnd(f, reinterpret_cast<IUnknown*>(kResource),
                                                reinterpret_cast<HWND>(kData), desc, nullptr,
                                                nullptr, out);
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{kResource, kData, (uintptr_t)desc, (uintptr_t)out};
     },
     "IDXGIFactory2::CreateSwapChainForHwnd(#, @, %s) -> %s\r\n"},
    {"CreateSwapChainForCoreWindow",
     [](IDXGIFactory2* f, const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain1** out) {
       return f->lpVtbl->CreateSwapChainForCoreWindow(f, reinterpret_cast<IUnknown*>(kResource),
                                                      reinterpret_cast<IUnknown*>(kData), desc,
                                                      nullptr, out);
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{kResource, kData, (uintptr_t)desc, (uintptr_t)out};
     },
     "IDXGIFactory2::CreateSwapChainForCoreWindow(#, @, %s) -> %s\r\n"},
    {"CreateSwapChainForComposition",
     [](IDXGIFactory2* f, const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain1** out) {
       return f->lpVtbl->CreateSwapChainForComposition(f, reinterpret_cast<IUnknown*>(kResource),
                                                       desc, nullptr, out);
     },
     [](const void* desc, void** out) {
       return std::vector<uintptr_t>{kResource, (uintptr_t)desc, (uintptr_t)out};
     },
     "IDXGIFactory2::CreateSwapChainForComposition(#, %s) -> %s\r\n"},
};

DXGI_SWAP_CHAIN_DESC1 FlipDesc() {
  DXGI_SWAP_CHAIN_DESC1 desc{};
  desc.Width = 1920;
  desc.Height = 1080;
  desc.Format = DXGI_FORMAT_R10G10B10A2_UNORM;
  desc.SampleDesc = {1, 0};
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT;
  desc.BufferCount = 3;
  desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
  return desc;
}

TEST(Hooks, SwapChainsOfIDXGIFactory2) {
  Platform& p = Objects();
  Fake unmarked(Entries(p.factoryTable));
  const DXGI_SWAP_CHAIN_DESC1 desc = FlipDesc();
  const char* const text =
      "SwapChain1{1920x1080, 3 buffers, R10G10B10A2_UNORM FLIP_DISCARD Usage=0x030 Flags=0x800}";
  for (const ForTarget& c : kForTargets) {
    const struct {
      const char* name;
      Fake& factory;
      const DXGI_SWAP_CHAIN_DESC1* desc;
      HRESULT result;
    } cases[] = {
        {"created", p.factory, &desc, S_OK},
        {"no description", p.factory, nullptr, DXGI_ERROR_INVALID_CALL},
        {"failed", p.factory, &desc, E_ACCESSDENIED},
        {"a factory that is not intercepted", unmarked, &desc, S_OK},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << k.name);
      const bool traced = &k.factory == &p.factory;
      Fake swapChain(Entries(p.swapChainTable));
      g_answer = {k.result, reinterpret_cast<uintptr_t>(&swapChain), true};
      g_call = {};
      IDXGISwapChain1* created = nullptr;
      StartLog();
      EXPECT_EQ(c.call(k.factory.As<IDXGIFactory2>(), k.desc, &created), k.result);
      const std::string log = EndLog();
      EXPECT_EQ(g_call.self, &k.factory);
      EXPECT_EQ(g_call.args, c.received(k.desc, reinterpret_cast<void**>(&created)));
      std::string format = c.line;
      format.replace(format.find('#'), 1, Hex(kResource));
      if (format.find('@') != std::string::npos) format.replace(format.find('@'), 1, Hex(kData));
      char line[512];
      std::snprintf(line, sizeof line, format.c_str(), k.desc ? text : "NULL",
                    Hex(reinterpret_cast<uintptr_t>(&swapChain)).c_str());
      EXPECT_EQ(log, traced ? line : "");
      EXPECT_EQ(testing::Forwards(swapChain, Entries(p.swapChainTable)),
                traced && SUCCEEDED(k.result));
      EXPECT_EQ(swapChain.refs, 1);
    }
  }
}

// Wine's CreateSwapChain makes its swap chain through its own
// CreateSwapChainForHwnd: one creation, one line.
TEST(Hooks, ACreationInsideAnotherWritesNoLineOfItsOwn) {
  Platform& p = Objects();
  auto* factory = p.factory.As<IDXGIFactory>();
  Fake swapChain(Entries(p.swapChainTable));
  g_answer = {S_OK, reinterpret_cast<uintptr_t>(&swapChain), false};
  g_nestForHwnd = true;
  IDXGISwapChain* created = nullptr;
  DXGI_SWAP_CHAIN_DESC desc{};
  StartLog();
  EXPECT_EQ(factory->lpVtbl->CreateSwapChain(factory, reinterpret_cast<IUnknown*>(kResource), &desc,
                                             &created),
            S_OK);
  const std::string log = EndLog();
  g_nestForHwnd = false;
  EXPECT_EQ(log, "IDXGIFactory::CreateSwapChain()\r\n");
  EXPECT_EQ(created, swapChain.As<IDXGISwapChain>());
  EXPECT_TRUE(testing::Forwards(swapChain, Entries(p.swapChainTable)));
  // The mark is gone with the call: the next creation on the thread is
  // traced.
  IDXGISwapChain1* next = nullptr;
  g_answer = {S_OK, 0, false};
  StartLog();
  EXPECT_EQ(reinterpret_cast<IDXGIFactory2*>(factory)->lpVtbl->CreateSwapChainForComposition(
                reinterpret_cast<IDXGIFactory2*>(factory), nullptr, nullptr, nullptr, &next),
            S_OK);
  EXPECT_EQ(EndLog(), "IDXGIFactory2::CreateSwapChainForComposition(" + Hex(0) + ", NULL) -> " +
                          Hex(0) + "\r\n");
}

// A device of another implementation (its methods in another module),
// after the first: it keeps its own table and methods, and nothing it
// does is logged.
HRESULT STDMETHODCALLTYPE OtherCreateTexture2D(ID3D11Device* self, const D3D11_TEXTURE2D_DESC*,
                                               const D3D11_SUBRESOURCE_DATA*,
                                               ID3D11Texture2D** out) {
  *out = nullptr;
  return Record(self, "other");
}

TEST(Hooks, AnotherImplementationRunsItsOwnMethods) {
  Platform& p = Objects();
  auto* table = FakeTable<ID3D11Device5Vtbl, ID3D11Device5>(ZORVA_TABLE_LENGTH(ID3D11Device5Vtbl),
                                                            kUnexpected);
  table->CreateTexture2D =
      reinterpret_cast<decltype(table->CreateTexture2D)>(&OtherCreateTexture2D);
  testing::FromAnotherModule(Entries(table));
  Fake other(Entries(table), {&IID_ID3D11Device5});
  void** const before = p.device.lpVtbl;
  InterceptDevice(other.As<ID3D11Device>());
  InterceptDevice(p.device.As<ID3D11Device>());  // a second time: no change
  EXPECT_EQ(other.lpVtbl, Entries(table));
  EXPECT_EQ(p.device.lpVtbl, before);
  EXPECT_TRUE(testing::Forwards(p.device, Entries(p.deviceTable)));

  auto* device = other.As<ID3D11Device>();
  ID3D11Texture2D* texture = reinterpret_cast<ID3D11Texture2D*>(kPreset);
  g_answer = {S_OK, 0, false};
  g_call = {};
  StartLog();
  EXPECT_EQ(device->lpVtbl->CreateTexture2D(device, &kTexture, nullptr, &texture), S_OK);
  EXPECT_EQ(EndLog(), "");
  EXPECT_EQ(g_call.self, device);
  EXPECT_EQ(texture, nullptr);
}

// Factory discovery on stand-ins: device, its IDXGIDevice, that one's
// adapter, the adapter's parent.
struct Discovery {
  HRESULT adapterResult = S_OK;
  bool giveAdapter = true;
  HRESULT parentResult = S_OK;
  bool giveFactory = true;
  Fake* adapter = nullptr;
  Fake* factory = nullptr;
};
Discovery g_discovery;

HRESULT STDMETHODCALLTYPE FakeGetAdapter(IDXGIDevice*, IDXGIAdapter** out) {
  Fake* adapter = g_discovery.giveAdapter ? g_discovery.adapter : nullptr;
  if (adapter) InterlockedIncrement(&adapter->refs);
  *out = reinterpret_cast<IDXGIAdapter*>(adapter);
  return g_discovery.adapterResult;
}

HRESULT STDMETHODCALLTYPE FakeGetParent(IDXGIAdapter*, REFIID iid, void** out) {
  Fake* factory = g_discovery.giveFactory ? g_discovery.factory : nullptr;
  if (!IsEqualIID(iid, IID_IDXGIFactory)) factory = nullptr;
  if (factory) InterlockedIncrement(&factory->refs);
  *out = factory;
  return factory ? g_discovery.parentResult : E_NOINTERFACE;
}

TEST(InterceptFactoryOf, GivesBackWhatItTakesAndStopsAtAFailedStep) {
  Platform& p = Objects();
  auto* deviceTable =
      FakeTable<ID3D11DeviceVtbl, ID3D11Device>(ZORVA_TABLE_LENGTH(ID3D11DeviceVtbl), kUnexpected);
  auto* dxgiTable =
      FakeTable<IDXGIDeviceVtbl, IDXGIDevice>(ZORVA_TABLE_LENGTH(IDXGIDeviceVtbl), kUnexpected);
  dxgiTable->GetAdapter = &FakeGetAdapter;
  auto* adapterTable =
      FakeTable<IDXGIAdapterVtbl, IDXGIAdapter>(ZORVA_TABLE_LENGTH(IDXGIAdapterVtbl), kUnexpected);
  adapterTable->GetParent = &FakeGetParent;
  void** factoryTable = Entries(p.factoryTable);

  const struct {
    const char* name;
    bool answersDxgiDevice;
    Discovery steps;
    bool intercepted;
  } cases[] = {
      {"every step", true, {}, true},
      {"no IDXGIDevice", false, {}, false},
      {"GetAdapter fails", true, {DXGI_ERROR_NOT_FOUND, false}, false},
      {"GetAdapter gives none", true, {S_OK, false}, false},
      {"GetParent fails", true, {S_OK, true, E_NOINTERFACE, false}, false},
      {"GetParent gives none", true, {S_OK, true, S_OK, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fake factory(factoryTable);
    Fake adapter(Entries(adapterTable));
    Fake dxgiDevice(Entries(dxgiTable));
    Fake device(Entries(deviceTable), {}, {&IID_IDXGIDevice},
                c.answersDxgiDevice ? &dxgiDevice : nullptr);
    g_discovery = c.steps;
    g_discovery.adapter = &adapter;
    g_discovery.factory = &factory;
    StartLog();
    InterceptFactoryOf(device.As<ID3D11Device>());
    EXPECT_EQ(EndLog(), "");
    EXPECT_EQ(IsInterceptedFactory(factory.As<IDXGIFactory>()), c.intercepted);
    EXPECT_EQ(factory.lpVtbl, factoryTable);
    EXPECT_EQ(device.refs, 1);
    EXPECT_EQ(dxgiDevice.refs, 1);
    EXPECT_EQ(adapter.refs, 1);
    EXPECT_EQ(factory.refs, 1);
  }
}

}  // namespace
}  // namespace zorva::d3d11
