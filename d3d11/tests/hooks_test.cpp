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
#include "fake_com.h"
#include "interposer/tests/host_support.h"
#include "test_log.h"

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
  Record(self, out);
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
HRESULT STDMETHODCALLTYPE FakeCreateSwapChain(IDXGIFactory* self, IUnknown* device,
                                              DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** out) {
  return Created(Record(self, device, desc, out), out);
}
BOOL STDMETHODCALLTYPE FakeIsCurrent(IDXGIFactory1* self) { return Record(self); }
HRESULT STDMETHODCALLTYPE FakeCreateSwapChainForHwnd(IDXGIFactory2* self, IUnknown* device,
                                                     HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*,
                                                     IDXGIOutput*, IDXGISwapChain1** out) {
  return Created(Record(self, device, window, desc, out), out);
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

  Platform() {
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
  const size_t hooked = ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain);
  EXPECT_EQ(p.factory.lpVtbl, Entries(p.factoryTable));
  EXPECT_EQ(g_factoryTable.state.savedTable, Entries(p.factoryTable));
  EXPECT_EQ(g_factoryTable.state.copied, length);
  for (size_t i = 0; i < kFactoryLength; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_factoryTable.entries[i], i < length ? p.factoryMethods[i] : nullptr);
    if (i < length) {
      const void* own =
          i == hooked ? reinterpret_cast<void*>(&HookCreateSwapChain) : p.factoryMethods[i];
      EXPECT_EQ(Entries(p.factoryTable)[i], own);
    }
  }
  EXPECT_TRUE(IsInterceptedFactory(p.factory.As<IDXGIFactory>()));
  EXPECT_EQ(p.factory.refs, 1);
}

TEST(PatchedTables, ForwardingTablesHoldTheHooksWhereTheObjectsHaveTheirMethods) {
  Platform& p = Objects();
  auto hook = [](auto* function) { return reinterpret_cast<void*>(function); };
  const struct {
    const char* name;
    Fake& object;
    void** original;
    size_t ownLength;
    std::vector<std::pair<size_t, void*>> hooks;
  } cases[] = {
      {"device",
       p.device,
       Entries(p.deviceTable),
       ZORVA_TABLE_LENGTH(ID3D11Device1Vtbl),
       {{ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateBuffer), hook(&HookCreateBuffer)},
        {ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateTexture2D), hook(&HookCreateTexture2D)},
        {ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateShaderResourceView),
         hook(&HookCreateShaderResourceView)},
        {ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateRenderTargetView),
         hook(&HookCreateRenderTargetView)}}},
      {"context",
       p.context,
       Entries(p.contextTable),
       ZORVA_TABLE_LENGTH(ID3D11DeviceContextVtbl),
       {{ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw), hook(&HookDraw)}}},
      {"swap chain",
       p.swapChain,
       Entries(p.swapChainTable),
       ZORVA_TABLE_LENGTH(IDXGISwapChain1Vtbl),
       {{ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, Present), hook(&HookPresent)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing::Forwards(c.object, c.original));
    const ForwardingTable& table = *ForwardingTableOf(&c.object);
    EXPECT_EQ(table.implemented, c.ownLength);
    // The hooks at their entries, and nowhere else.
    size_t hooked = 0;
    for (size_t i = 0; i < kForwardedEntries; ++i) {
      for (const auto& [index, function] : c.hooks) {
        if (table.entries[i] == function) {
          EXPECT_EQ(i, index);
          ++hooked;
        }
      }
    }
    EXPECT_EQ(hooked, c.hooks.size());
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
    {"ID3D11Device1::GetImmediateContext1",
     S_OK,
     [](Platform& p) {
       auto* device = p.device.As<ID3D11Device1>();
       device->lpVtbl->GetImmediateContext1(device, reinterpret_cast<ID3D11DeviceContext1**>(kOut));
       return S_OK;
     },
     [](Platform& p) -> Fake& { return p.device; },
     {kOut},
     ""},
    {"IDXGISwapChain1::Present1",
     DXGI_STATUS_OCCLUDED,
     [](Platform& p) {
       auto* swapChain = p.swapChain.As<IDXGISwapChain1>();
       return swapChain->lpVtbl->Present1(swapChain, 0, 2,
                                          reinterpret_cast<DXGI_PRESENT_PARAMETERS*>(kData));
     },
     [](Platform& p) -> Fake& { return p.swapChain; },
     {0, 2, kData},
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
    {"IDXGIFactory2::CreateSwapChainForHwnd",
     S_OK,
     [](Platform& p) {
       auto* factory = p.factory.As<IDXGIFactory2>();
       return factory->lpVtbl->CreateSwapChainForHwnd(
           factory, reinterpret_cast<IUnknown*>(kResource), reinterpret_cast<HWND>(kData), nullptr,
           nullptr, nullptr, reinterpret_cast<IDXGISwapChain1**>(kOut));
     },
     [](Platform& p) -> Fake& { return p.factory; },
     {kResource, kData, 0, kOut},
     ""},
};

TEST(Hooks, LinesBeforeTheCallAndMethodsThatAreNotHooked) {
  Platform& p = Objects();
  for (const Passing& c : kPassing) {
    SCOPED_TRACE(c.name);
    g_answer = {c.answer, 0, false};
    g_call = {};
    StartLog();
    EXPECT_EQ(c.call(p), c.answer);
    const std::string log = EndLog();
    EXPECT_EQ(g_call.count, 1);
    EXPECT_EQ(g_call.self, &c.self(p));
    EXPECT_EQ(g_call.args, c.received);
    EXPECT_EQ(log, c.line);
    const bool hooked = *c.line != '\0';
    EXPECT_EQ(g_call.logSize > 0, hooked) << "a hooked method's line is in the log before it runs";
  }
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
