// Intercepted objects keep reaching their own methods, hooked or not, on
// runtimes unlike Wine's C objects: C++ classes whose method tables go on
// past the interface with functions of their own (as DXVK's do), and
// objects whose table lies inside the object and is rewritten by its
// runtime between calls (as Windows' immediate context is, every frame).
// The objects here are the first of their interfaces in this process, and
// the interfaces are the tests' own (test_interfaces.h).
#include <d3d11_4.h>
#include <dxgi1_6.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "interception/tests/cpp_standins.h"
#include "interception/tests/fake_com.h"
#include "interception/tests/test_interfaces.h"
#include "interception/tests/test_log.h"

namespace zorva::testing {
namespace {

// The stand-ins' classes put the methods where the headers do.
static_assert(testing::kCppFactory.length == ZORVA_TABLE_LENGTH(IDXGIFactory7Vtbl) &&
              testing::kCppFactory.hooked ==
                  ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, CreateSwapChain) &&
              testing::kCppFactory.unhooked ==
                  ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, MakeWindowAssociation) &&
              testing::kCppSetPrivateData == ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, SetPrivateData) &&
              testing::kCppGetPrivateData == ZORVA_METHOD_INDEX(IDXGIFactoryVtbl, GetPrivateData));
static_assert(testing::kCppSwapChain.length == ZORVA_TABLE_LENGTH(IDXGISwapChain4Vtbl) &&
              testing::kCppSwapChain.hooked == ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, Present) &&
              testing::kCppSwapChain.unhooked ==
                  ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, GetLastPresentCount));
static_assert(testing::kCppDevice.length == ZORVA_TABLE_LENGTH(ID3D11Device5Vtbl) &&
              testing::kCppDevice.hooked == ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateBuffer) &&
              testing::kCppDevice.unhooked ==
                  ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, GetFeatureLevel));
static_assert(testing::kCppContext.length == ZORVA_TABLE_LENGTH(ID3D11DeviceContext4Vtbl) &&
              testing::kCppContextFirstVersion.length ==
                  ZORVA_TABLE_LENGTH(ID3D11DeviceContextVtbl) &&
              testing::kCppContext.hooked == ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw) &&
              testing::kCppContext.unhooked ==
                  ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, VSSetShader));

// On 32-bit the pointers keep their low halves.
const uintptr_t kA = static_cast<uintptr_t>(0x0000123400005678);
const uintptr_t kB = 0x0000000000001000;
const uintptr_t kC = 0x0000000000002000;

// One interface's calls, through the headers' C view: the hooked method
// and one that is not, each with the arguments it must pass on and the
// result it answers.
struct Calls {
  const char* name;
  void (*intercept)(void* object);
  bool (*intercepted)(void* object);
  HRESULT (*hooked)(void* object);
  std::vector<uintptr_t> hookedArgs;
  HRESULT hookedResult;
  const char* line;
  HRESULT (*unhooked)(void* object);
  std::vector<uintptr_t> unhookedArgs;
  HRESULT unhookedResult;
};

bool Forwarded(void* object) { return ForwardingTableOf(object) != nullptr; }

const Calls kFactory = {"factory",
                        [](void* o) { PatchFactory(o); },
                        [](void* o) { return IsPatchedFactory(o); },
                        [](void* o) {
                          auto* f = static_cast<IDXGIFactory*>(o);
                          return f->lpVtbl->CreateSwapChain(
                              f, reinterpret_cast<IUnknown*>(kA),
                              reinterpret_cast<DXGI_SWAP_CHAIN_DESC*>(kB),
                              reinterpret_cast<IDXGISwapChain**>(kC));
                        },
                        {kA, kB, kC},
                        DXGI_ERROR_UNSUPPORTED,
                        "IDXGIFactory::CreateSwapChain()\r\n",
                        [](void* o) {
                          auto* f = static_cast<IDXGIFactory*>(o);
                          return f->lpVtbl->MakeWindowAssociation(f, reinterpret_cast<HWND>(kA), 3);
                        },
                        {kA, 3},
                        DXGI_ERROR_INVALID_CALL};

const Calls kSwapChain = {"swap chain",
                          [](void* o) { InterceptSwapChain(static_cast<IDXGISwapChain*>(o)); },
                          Forwarded,
                          [](void* o) {
                            auto* s = static_cast<IDXGISwapChain*>(o);
                            return s->lpVtbl->Present(s, 1, 0x200);
                          },
                          {1, 0x200},
                          DXGI_STATUS_OCCLUDED,
                          "IDXGISwapChain::Present()\r\n",
                          [](void* o) {
                            auto* s = static_cast<IDXGISwapChain*>(o);
                            return s->lpVtbl->GetLastPresentCount(s, reinterpret_cast<UINT*>(kB));
                          },
                          {kB},
                          S_FALSE};

const Calls kDevice = {"device",
                       [](void* o) { InterceptDevice(static_cast<ID3D11Device*>(o)); },
                       Forwarded,
                       [](void* o) {
                         auto* d = static_cast<ID3D11Device*>(o);
                         return d->lpVtbl->CreateBuffer(
                             d, reinterpret_cast<D3D11_BUFFER_DESC*>(kA),
                             reinterpret_cast<D3D11_SUBRESOURCE_DATA*>(kB),
                             reinterpret_cast<ID3D11Buffer**>(kC));
                       },
                       {kA, kB, kC},
                       E_OUTOFMEMORY,
                       "ID3D11Device::CreateBuffer()\r\n",
                       [](void* o) {
                         auto* d = static_cast<ID3D11Device*>(o);
                         return static_cast<HRESULT>(d->lpVtbl->GetFeatureLevel(d));
                       },
                       {},
                       static_cast<HRESULT>(D3D_FEATURE_LEVEL_10_1)};

const Calls kContext = {"context",
                        [](void* o) { InterceptContext(static_cast<ID3D11DeviceContext*>(o)); },
                        Forwarded,
                        [](void* o) {
                          auto* c = static_cast<ID3D11DeviceContext*>(o);
                          c->lpVtbl->Draw(c, 0xFFFFFFFF, 7);
                          return S_OK;
                        },
                        {0xFFFFFFFF, 7},
                        S_OK,
                        "ID3D11DeviceContext::Draw(-1, 7)\r\n",
                        [](void* o) {
                          auto* c = static_cast<ID3D11DeviceContext*>(o);
                          c->lpVtbl->VSSetShader(c, reinterpret_cast<ID3D11VertexShader*>(kA),
                                                 reinterpret_cast<ID3D11ClassInstance**>(kB), 3);
                          return S_OK;
                        },
                        {kA, kB, 3},
                        S_OK};

std::vector<uintptr_t> Args(const CppCall& call, size_t count) {
  return std::vector<uintptr_t>(call.args, call.args + count);
}

ULONG Release(void* object) {
  auto* unknown = static_cast<IUnknown*>(object);
  return unknown->lpVtbl->Release(unknown);
}

// The classes really put the methods there, and the far function as far.
TEST(CppImplementation, StandInsHaveTheMethodsWhereTheInterfacesDo) {
  const struct {
    CppKind kind;
    CppLayout layout;
  } cases[] = {
      {CppKind::Factory, testing::kCppFactory},
      {CppKind::SwapChain, testing::kCppSwapChain},
      {CppKind::Device, testing::kCppDevice},
      {CppKind::Context, testing::kCppContext},
      {CppKind::ContextFirstVersion, testing::kCppContextFirstVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const CppLayout real = testing::PositionsOf(c.kind);
    EXPECT_EQ(real.length, c.layout.length);
    EXPECT_EQ(real.hooked, c.layout.hooked);
    EXPECT_EQ(real.unhooked, c.layout.unhooked);
  }
}

TEST(CppImplementation, OwnVirtualFunctionsPastTheInterfaceStillRun) {
  const struct {
    CppKind kind;
    const Calls& calls;
    const char* version;
  } cases[] = {
      {CppKind::Factory, kFactory, "every version"},
      {CppKind::SwapChain, kSwapChain, "every version"},
      {CppKind::Device, kDevice, "every version"},
      {CppKind::Context, kContext, "every version"},
      // Its own functions begin within the newest version's length.
      {CppKind::ContextFirstVersion, kContext, "the first version only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.calls.name << ", " << c.version);
    // Two objects of the class, the second intercepted after the first.
    void* objects[] = {testing::MakeCppStandIn(c.kind), testing::MakeCppStandIn(c.kind)};
    for (void* object : objects) c.calls.intercept(object);
    for (void* object : objects) {
      ASSERT_TRUE(c.calls.intercepted(object));
      StartLog();
      g_cppCall = {};
      EXPECT_EQ(c.calls.hooked(object), c.calls.hookedResult);
      EXPECT_STREQ(g_cppCall.function, "hooked");
      EXPECT_EQ(g_cppCall.self, object);
      EXPECT_EQ(Args(g_cppCall, c.calls.hookedArgs.size()), c.calls.hookedArgs);
      g_cppCall = {};
      EXPECT_EQ(c.calls.unhooked(object), c.calls.unhookedResult);
      EXPECT_STREQ(g_cppCall.function, "unhooked");
      EXPECT_EQ(g_cppCall.self, object);
      EXPECT_EQ(Args(g_cppCall, c.calls.unhookedArgs.size()), c.calls.unhookedArgs);
      EXPECT_EQ(EndLog(), c.calls.line);
      // The class's own functions, as the implementation calls them.
      g_cppCall = {};
      EXPECT_EQ(testing::CallFar(c.kind, object, 14), 43);
      EXPECT_STREQ(g_cppCall.function, "far");
      EXPECT_EQ(g_cppCall.self, object);
      g_cppCall = {};
      EXPECT_EQ(Release(object), 0u);
      EXPECT_STREQ(g_cppCall.function, "destroyed");
    }
  }
}

// An object whose method table lies inside it, as a Windows immediate
// context's does, and whose runtime switches some entries between two
// sets between calls.
template <size_t Length>
struct Embedded : Fake {
  void* table[Length] = {};
  Embedded() : Fake(table) {
    table[0] = reinterpret_cast<void*>(testing::FakeQueryInterface<IUnknown>);
    table[1] = reinterpret_cast<void*>(testing::FakeAddRef<IUnknown>);
    table[2] = reinterpret_cast<void*>(testing::FakeRelease<IUnknown>);
  }
};

// Which set's function ran last, and for which object.
struct Ran {
  int set = 0;
  const void* self = nullptr;
};
Ran g_ran;

template <int Set>
HRESULT STDMETHODCALLTYPE SetPresent(IDXGISwapChain* self, UINT, UINT) {
  g_ran = {Set, self};
  return S_OK;
}
template <int Set>
HRESULT STDMETHODCALLTYPE SetGetLastPresentCount(IDXGISwapChain* self, UINT*) {
  g_ran = {Set, self};
  return S_OK;
}
template <int Set>
HRESULT STDMETHODCALLTYPE SetCreateBuffer(ID3D11Device* self, const D3D11_BUFFER_DESC*,
                                          const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**) {
  g_ran = {Set, self};
  return S_OK;
}
template <int Set>
D3D_FEATURE_LEVEL STDMETHODCALLTYPE SetGetFeatureLevel(ID3D11Device* self) {
  g_ran = {Set, self};
  return D3D_FEATURE_LEVEL_11_0;
}
template <int Set>
void STDMETHODCALLTYPE SetDraw(ID3D11DeviceContext* self, UINT, UINT) {
  g_ran = {Set, self};
}
template <int Set>
void STDMETHODCALLTYPE SetVSSetShader(ID3D11DeviceContext* self, ID3D11VertexShader*,
                                      ID3D11ClassInstance* const*, UINT) {
  g_ran = {Set, self};
}

template <typename F>
void* Function(F* function) {
  return reinterpret_cast<void*>(function);
}

struct Rewritten {
  const Calls& calls;
  size_t hookedIndex, unhookedIndex;
  void* hookedSets[2];
  void* unhookedSets[2];
};

// The factory is not among them: its table is hooked in place (Wine's
// DXGI insists that a factory keeps its table pointer), so whatever its
// runtime writes into that table is what runs.
TEST(OwnTables, EveryCallReachesTheEntryInstalledAtThatMoment) {
  const Rewritten cases[] = {
      {kSwapChain,
       ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, Present),
       ZORVA_METHOD_INDEX(IDXGISwapChainVtbl, GetLastPresentCount),
       {Function(&SetPresent<1>), Function(&SetPresent<2>)},
       {Function(&SetGetLastPresentCount<1>), Function(&SetGetLastPresentCount<2>)}},
      {kDevice,
       ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, CreateBuffer),
       ZORVA_METHOD_INDEX(ID3D11DeviceVtbl, GetFeatureLevel),
       {Function(&SetCreateBuffer<1>), Function(&SetCreateBuffer<2>)},
       {Function(&SetGetFeatureLevel<1>), Function(&SetGetFeatureLevel<2>)}},
      {kContext,
       ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, Draw),
       ZORVA_METHOD_INDEX(ID3D11DeviceContextVtbl, VSSetShader),
       {Function(&SetDraw<1>), Function(&SetDraw<2>)},
       {Function(&SetVSSetShader<1>), Function(&SetVSSetShader<2>)}},
  };
  for (const Rewritten& c : cases) {
    SCOPED_TRACE(c.calls.name);
    // Two objects, each with its own table, on different sets.
    auto* first = new Embedded<kContextLength>;
    auto* second = new Embedded<kContextLength>;
    Embedded<kContextLength>* objects[] = {first, second};
    auto install = [&](Embedded<kContextLength>* object, int set) {
      object->table[c.hookedIndex] = c.hookedSets[set - 1];
      object->table[c.unhookedIndex] = c.unhookedSets[set - 1];
    };
    install(first, 1);
    install(second, 2);
    for (auto* object : objects) c.calls.intercept(object);
    ASSERT_TRUE(c.calls.intercepted(first) && c.calls.intercepted(second));
    EXPECT_NE(first->lpVtbl, second->lpVtbl);

    int expected[] = {1, 2};
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(::testing::Message() << "round " << round << ", object " << i);
        g_ran = {};
        c.calls.hooked(objects[i]);
        EXPECT_EQ(g_ran.set, expected[i]);
        EXPECT_EQ(g_ran.self, objects[i]);
        g_ran = {};
        c.calls.unhooked(objects[i]);
        EXPECT_EQ(g_ran.set, expected[i]);
        EXPECT_EQ(g_ran.self, objects[i]);
      }
      // The runtimes switch both objects to the other set.
      for (int i = 0; i < 2; ++i) {
        expected[i] = 3 - expected[i];
        install(objects[i], expected[i]);
      }
    }
  }
}

}  // namespace
}  // namespace zorva::testing
